// The CSV value logger: the number texts, the decimal comma of the user's locale, the
// first line, the file choice and its failures, and a write that fails mid-log.
#include "appcore/locstring.h"
#include "appcore/resformat.h"
#include "comm/csvlogger.h"
#include "common/scopedenv.h"
#include "devmodel/coreprompts.h"
#include "devmodel/textfile.h"
#include "online/trendrecorder.h"
#include "platform/atomicfile.h"
#include "platform/regularfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class RecordingPrompts : public CCorePrompts
{
public:
    int AskMessage(unsigned id, unsigned) override
    {
        m_asked.push_back(id);
        return kIdOk;
    }
    bool ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string&) override
    {
        return false;
    }
    bool ChooseSaveFile(const std::string& filter, const std::string& ext, const std::string& proposed,
                        std::string& path) override
    {
        ++m_nChoices;
        m_filter = filter;
        m_ext = ext;
        m_proposed = proposed;
        if (m_answer.empty())
            return false;
        path = m_answer;
        return true;
    }
    int AskText(const std::string& text, unsigned) override
    {
        m_texts.push_back(text);
        return kIdOk;
    }
    std::vector<unsigned> m_asked;
    std::vector<std::string> m_texts;
    std::string m_answer, m_filter, m_ext, m_proposed;
    int m_nChoices = 0;
};

class CsvLoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCorePrompts(&m_prompts);
        m_dir = fs::temp_directory_path() / ("csvlogger_" + std::to_string(getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        SetCorePrompts(nullptr);
        fs::remove_all(m_dir);
    }
    static std::vector<std::string> Lines(const fs::path& p)
    {
        std::ifstream in(p);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }

    RecordingPrompts m_prompts;
    fs::path m_dir;
};

TEST(CsvValues, AnalogValuesKeepFiveCharactersAndShortenZeroDecimals)
{
    const struct
    {
        float value;
        const char* text;
    } cases[] = {
        {5.0f, "5.0"},         {21.5f, "21.50"},  {100.0f, "100.0"}, {12345.6f, "12346"},
        {0.004f, "0.004"},     {1.005f, "1.005"}, {-5.0f, "-5.0"},   {0.0f, "0.0"},
        {-31000.0f, "-31000"}, {20.25f, "20.25"}, {999.96f, "1000"}, {3.1f, "3.100"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CCsvLogger::FormatValue(c.value, '.'), c.text) << c.value;
    EXPECT_EQ(CCsvLogger::FormatValue(5.0f, ','), "5,0");
    EXPECT_EQ(CCsvLogger::FormatValue(21.5f, ','), "21,50");
}

TEST_F(CsvLoggerTest, TheLogHasTheDateAndHeaderThenOneLinePerPass)
{
    m_prompts.m_answer = (m_dir / "log.csv").string();
    CCsvLogger logger;
    EXPECT_FALSE(logger.IsActive());
    logger.Toggle(nullptr, 3, 6);
    EXPECT_EQ(m_prompts.m_nChoices, 0) << "no header, no log: nothing is asked";
    CScopedEnv c("LC_ALL", "C.UTF-8");
    logger.Toggle(";Weff;Xeff;Y;Fail;Off;Man", 3, 3);
    ASSERT_TRUE(logger.IsActive());
    CLocString filter;
    const char* text = filter.LoadRes(CCsvLogger::IDS_CSV_FILTER);
    EXPECT_EQ(m_prompts.m_filter, text ? text : "");
    EXPECT_EQ(m_prompts.m_ext, ".csv");
    EXPECT_EQ(m_prompts.m_proposed, "*.csv");
    const float analog[3] = {5.0f, 21.5f, 12345.6f};
    const int digital[3] = {1, 0, 7};
    EXPECT_TRUE(logger.WriteLine(analog, digital));
    const float zeros[3] = {};
    const int none[3] = {};
    EXPECT_TRUE(logger.WriteLine(zeros, none));
    std::vector<std::string> lines = Lines(m_prompts.m_answer);
    ASSERT_EQ(lines.size(), 3u) << "flushed after every line";
    char date[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%d.%m.%Y", std::localtime(&now));
    EXPECT_EQ(lines[0], std::string(date) + ";Weff;Xeff;Y;Fail;Off;Man");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\d\d:\d\d:\d\d;5,0;21,50;12346;1;0;1)"))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\d\d:\d\d:\d\d;0,0;0,0;0,0;0;0;0)"))) << lines[2];

    // The decimal comma of the trend files in any locale.
    {
        CScopedEnv de("LC_ALL", "de_DE.UTF-8");
        EXPECT_TRUE(logger.WriteLine(analog, digital));
    }
    lines = Lines(m_prompts.m_answer);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[3].find(";5,0;21,50;12346;1;0;1"), std::string::npos) << lines[3];

    logger.Toggle(nullptr, 0, 0); // an open log is closed by any toggle
    EXPECT_FALSE(logger.IsActive());
    EXPECT_TRUE(logger.WriteLine(analog, digital)) << "an inactive logger writes nothing";
    EXPECT_EQ(Lines(m_prompts.m_answer).size(), 4u);
    EXPECT_TRUE(m_prompts.m_asked.empty());
}

// Mended: under a locale with a decimal point the log wrote "5.0", and the trend window,
// which reads a log as a recording, took every analog column for a digital one.
TEST_F(CsvLoggerTest, ALogReadsBackAsATrendWithItsAnalogColumnsInAnyLocale)
{
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
        CScopedEnv env("LC_ALL", locale);
        m_prompts.m_answer = (m_dir / (std::string(locale) + ".csv")).string();
        CCsvLogger logger;
        logger.Toggle(";Weff;Xeff;Ypid;Fail;Coff;Man", 3, 3);
        ASSERT_TRUE(logger.IsActive()) << locale;
        for (int k = 0; k < 12; ++k) {
            const float analog[3] = {100.5f + k, 20.25f, 50.0f};
            const int digital[3] = {0, 1, 0};
            ASSERT_TRUE(logger.WriteLine(analog, digital)) << locale;
        }
        logger.Toggle(nullptr, 0, 0);
        // The passes one second apart, as an engine writes them (the lines above were
        // written at once): their times of day are set, their values stay as written.
        std::vector<std::string> lines = Lines(m_prompts.m_answer);
        ASSERT_EQ(lines.size(), 13u) << locale;
        std::string text = lines[0] + "\n";
        for (size_t k = 1; k < lines.size(); ++k) {
            char time[32];
            std::snprintf(time, sizeof time, "10:00:%02d", static_cast<int>(k));
            text += time + lines[k].substr(8) + "\n";
        }
        CTextFile file;
        ASSERT_TRUE(file.Open(nullptr, CTextFile::modeCreate | CTextFile::modeReadWrite | CTextFile::typeText));
        file.SetMemoryData(text);
        CTrendRecorder recorder;
        ASSERT_TRUE(recorder.ReadFile(file)) << locale << "\n" << text;
        EXPECT_EQ(recorder.m_nAnalog, 3) << locale << ": Weff, Xeff and Ypid are analog";
        EXPECT_EQ(recorder.m_nDigital, 3) << locale;
    }
}

TEST_F(CsvLoggerTest, ACancelledChoiceChangesNothingAndAnUncreatableFileIsReported)
{
    CCsvLogger logger;
    logger.Toggle(";X", 1, 0);
    EXPECT_FALSE(logger.IsActive());
    EXPECT_TRUE(m_prompts.m_asked.empty());
    m_prompts.m_answer = (m_dir / "missing" / "log.csv").string();
    logger.Toggle(";X", 1, 0);
    EXPECT_FALSE(logger.IsActive());
    EXPECT_EQ(m_prompts.m_asked, (std::vector<unsigned>{CCsvLogger::IDS_CSV_WRITE_FAILED}));
}

// Mended: a write that failed went unnoticed and the log went on writing into nothing.
TEST_F(CsvLoggerTest, AFailedWriteClosesTheLogAndIsReportedOnce)
{
    m_prompts.m_answer = (m_dir / "log.csv").string();
    CCsvLogger logger;
    logger.Toggle(";X", 1, 1);
    ASSERT_TRUE(logger.IsActive());
    // The disk is full from now on.
    ASSERT_NE(std::freopen("/dev/full", "w", logger.m_file), nullptr);
    const float v = 1.0f;
    const int d = 1;
    EXPECT_FALSE(logger.WriteLine(&v, &d));
    EXPECT_FALSE(logger.IsActive());
    EXPECT_TRUE(m_prompts.m_asked.empty()) << "reported outside the write, by the handler";
    logger.ReportFailure();
    logger.ReportFailure();
    EXPECT_EQ(m_prompts.m_asked, (std::vector<unsigned>{CCsvLogger::IDS_CSV_WRITE_FAILED}));
    // A device that is always full, named as the log: no regular file, so the log does not
    // open, and the message names it and why (nothing is written to the device).
    m_prompts.m_answer = "/dev/full";
    logger.Toggle(";X", 1, 1);
    EXPECT_FALSE(logger.IsActive());
    EXPECT_EQ(m_prompts.m_asked.size(), 1u);
    EXPECT_EQ(m_prompts.m_texts,
              (std::vector<std::string>{FileNotWrittenText("/dev/full", platform::kErrNotRegularFile)}));
}

// A log opened with more columns than a pass has (the device command of a multi-channel
// controller: six digital columns, three states a channel) writes 0 for the columns the
// pass does not give and reads nothing beyond its values.
TEST_F(CsvLoggerTest, ColumnsAPassDoesNotHaveAreWrittenAsZero)
{
    CScopedEnv c("LC_ALL", "C.UTF-8");
    const std::string path = (m_dir / "wide.csv").string();
    CCsvLogger logger;
    ASSERT_TRUE(logger.OpenPath(path, ";Weff;Xeff;Ypid;Fail;Coff;Man;Lim1;Lim2;Lim3", 3, 6));
    const float analog[3] = {1.0f, 2.0f, 3.0f};
    const int digital[3] = {1, 1, 1};
    EXPECT_TRUE(logger.WriteLine(analog, 3, digital, 3));
    const float one[1] = {4.0f};
    EXPECT_TRUE(logger.WriteLine(one, 1, nullptr, 0));
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\d\d:\d\d:\d\d;1,0;2,0;3,0;1;1;1;0;0;0)"))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\d\d:\d\d:\d\d;4,0;0,0;0,0;0;0;0;0;0;0)"))) << lines[2];
}

} // namespace
