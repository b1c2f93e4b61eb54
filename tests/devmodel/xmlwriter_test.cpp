// XML writer output, byte for byte, and the clipboard helper's open count and data.
#include "archive_test_util.h"
#include "devmodel/clipboardhelper.h"
#include "devmodel/xmlwriter.h"
#include "platform/clipboard.h"

#include <gtest/gtest.h>

using namespace archivetest;

namespace {

TEST(XmlWriter, NestedDocumentIsByteExact)
{
    const auto path = TempDir() / "doc.xml";
    CXmlWriter* w = CXmlWriter::Open(path.c_str());
    ASSERT_NE(w, nullptr);
    // The return value is the length of the element name: 6 for "Device", 1 for "e" in the depth
    // test, and 0 when the element is refused.
    EXPECT_EQ(CXmlWriter::BeginElement(w, "Device", ""), 6);
    EXPECT_GT(CXmlWriter::AddAttribute(w, "name", "Say \"hi\" & <go>"), 0);
    CXmlWriter::BeginElement(w, "Param", "a & b < c");
    CXmlWriter::AddAttribute(w, "unit", "\xE4");        // single byte 0xE4
    CXmlWriter::BeginElement(w, "Child", "x\xC3\xA4y"); // already UTF-8
    // Returns the depth before closing: Device, Param and Child are open, so 3, then 2 for Param.
    EXPECT_EQ(CXmlWriter::EndElement(w), 3);
    EXPECT_EQ(CXmlWriter::EndElement(w), 2);
    CXmlWriter::BeginElement(w, "Empty", nullptr);
    CXmlWriter::EndElement(w);
    CXmlWriter::BeginElement(w, "Text", "plain \"quoted\" > 1");
    EXPECT_EQ(CXmlWriter::Close(w), 0); // closes Text and Device

    // Quotes become &quot; only inside attributes, while > is escaped in text too. The lone byte
    // 0xE4 comes out as the two UTF-8 bytes C3 A4, and text that is already UTF-8 passes
    // unchanged. An element with text is closed on the same line, even after a child, as with
    // Param; one without text gets its end tag on an indented line of its own.
    const std::string expected = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                                 "<Device name=\"Say &quot;hi&quot; &amp; &lt;go&gt;\">\r\n"
                                 "\t<Param unit=\"\xC3\xA4\">a &amp; b &lt; c\r\n"
                                 "\t\t<Child>x\xC3\xA4y</Child></Param>\r\n"
                                 "\t<Empty>\r\n"
                                 "\t</Empty>\r\n"
                                 "\t<Text>plain \"quoted\" &gt; 1</Text>\r\n"
                                 "</Device>";
    EXPECT_EQ(ReadAll(path), expected);
}

TEST(XmlWriter, LimitsAndFailures)
{
    EXPECT_EQ(CXmlWriter::Open((TempDir() / "no" / "dir" / "x.xml").c_str()), nullptr);
    const auto path = TempDir() / "deep.xml";
    CXmlWriter* w = CXmlWriter::Open(path.c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(CXmlWriter::EndElement(w), 0);
    EXPECT_EQ(CXmlWriter::AddAttribute(w, "a", "b"), 0); // no start tag open
    for (int i = 0; i < CXmlWriter::kMaxDepth; ++i)
        ASSERT_EQ(CXmlWriter::BeginElement(w, "e", "t"), 1);
    EXPECT_EQ(CXmlWriter::BeginElement(w, "f", "t"), 0); // 99 open: refused
    // Still the full depth, so the refused element was not counted; Close then has 98 elements
    // left to end.
    EXPECT_EQ(CXmlWriter::EndElement(w), CXmlWriter::kMaxDepth);
    EXPECT_EQ(CXmlWriter::Close(w), 0);
    const std::string text = ReadAll(path);
    EXPECT_EQ(text.find("<f"), std::string::npos);
    size_t opens = 0, closes = 0;
    // The ++p moves past the match just found; without it find would return the same position
    // forever.
    for (size_t p = 0; (p = text.find("<e>", p)) != std::string::npos; ++p)
        ++opens;
    for (size_t p = 0; (p = text.find("</e>", p)) != std::string::npos; ++p)
        ++closes;
    EXPECT_EQ(opens, 99u);
    EXPECT_EQ(closes, 99u);
}

TEST(ClipboardHelper, NestedOpenDataAndRelease)
{
    platform::SetClipboard(nullptr);
    CClipboardHelper a, b;
    ASSERT_TRUE(a.Open());
    // Opens by one holder are counted, so two need two Close calls before the clipboard is free,
    // and a third Close fails.
    ASSERT_TRUE(a.Open());
    EXPECT_FALSE(b.Open()); // held by a
    EXPECT_TRUE(a.Close());
    EXPECT_TRUE(CClipboardHelper::IsClipboardOpen());
    EXPECT_TRUE(a.Close());
    EXPECT_FALSE(CClipboardHelper::IsClipboardOpen());
    EXPECT_FALSE(a.Close());

    EXPECT_EQ(b.GetData("text/plain", nullptr), nullptr); // absent format
    EXPECT_FALSE(CClipboardHelper::IsClipboardOpen());

    // With size 0 the length comes from the terminated string, here 5. The next call passes 5
    // itself, which keeps the bytes after the embedded zero.
    ASSERT_TRUE(b.SetData("text/plain", "hello", 0));
    ASSERT_TRUE(b.SetData("x-other", "ab\0cd", 5)); // added, not replacing
    size_t size = 0;
    const char* data = b.GetData("text/plain", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, size), "hello");
    EXPECT_EQ(data[size], '\0');
    // A successful GetData leaves the clipboard open until ReleaseData, which must come before
    // another helper can empty it; the failed GetData above left it closed.
    EXPECT_TRUE(CClipboardHelper::IsClipboardOpen());
    EXPECT_FALSE(a.Empty()); // b still holds it
    b.ReleaseData();
    EXPECT_FALSE(CClipboardHelper::IsClipboardOpen());
    data = b.GetData("x-other", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, size), std::string("ab\0cd", 5));
    b.ReleaseData();
    EXPECT_TRUE(a.Empty());
    EXPECT_EQ(b.GetData("text/plain", &size), nullptr);
    {
        // Opened twice and never closed by hand, so the destructor has to undo both opens, not
        // just one.
        CClipboardHelper scoped;
        ASSERT_TRUE(scoped.Open());
        ASSERT_TRUE(scoped.Open());
    }
    EXPECT_FALSE(CClipboardHelper::IsClipboardOpen()); // the destructor closed it
}

} // namespace
