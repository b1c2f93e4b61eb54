// Build-time generator of the device help files: for every family stem whose types have
// device help, one help file per language ("<help stem>G.hlp", "<help stem>E.hlp") with a
// contents page ("_Contents": the device and its categories), a page per category
// ("item_<section>") and a page per parameter name (multi-channel names without their
// channel ending), written as HTML and a help project that qhelpgenerator compiles.
#include "famdata.h"

#include "devmodel/devicetypes.h"
#include "devmodel/modeltable.h"
#include "devmodel/supporttable.h"

#include "wholefile.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Text as HTML text or attribute value.
std::string Html(std::string_view text)
{
    // Takes raw text only: markup or text that is already escaped would be escaped a second time.
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// A name as a file name of the help project (letters, digits, '_' and '-' kept).
std::string FileName(std::string_view name)
{
    // Other bytes become "~" and two hex digits, so "c1.2" gives "c1~2E.html". As "~" is itself
    // escaped, two different names never give the same file name. Links, keywords and the file
    // list all go through here and therefore agree.
    std::string out;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '_' || c == '-')
            out += c;
        else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "~%02X", u);
            out += buf;
        }
    }
    return out + ".html";
}

// The words of the pages in one language.
struct SWords
{
    // Both tables below fill these pointers by position, so a word added or moved here must be
    // added or moved at the same place in kGerman and kEnglish.
    const char* contents, *categories, *parameters, *shortName, *unit, *range, *defaultValue, *decimals, *offAllowed,
        *yes, *no, *values, *value, *meaning, *appearsIn, *readOnly, *kind, *perChannel, *rules, *when, *noLimit,
        *text, *device, *back, *off, *channels, *andWord, *orWord;
    // Indexed by the numeric value of famdata::Kind, so the order must follow that enumeration;
    // the first two places are left empty.
    const char* kinds[8];
};

const SWords kGerman = {"Inhalt", "Kategorien", "Parameter", "Kurzname", "Einheit", "Wertebereich", "Vorgabewert",
                        "Nachkommastellen", "\"Aus\" zulässig", "ja", "nein", "Werte", "Wert", "Bedeutung",
                        "Kommt vor in", "Nur lesbar", "Art", "Je Kanal", "Abhängige Grenzen", "Wenn",
                        "keine Grenze", "Text", "Gerät", "Zum Inhalt", "Aus", "Kanäle", "und", "oder",
                        {"", "", "Byte", "Ganzzahl (16 Bit)", "Ganzzahl (32 Bit)", "Gleitkommazahl", "Text",
                         "Festkommazahl"}};
const SWords kEnglish = {"Contents", "Categories", "Parameters", "Short name", "Unit", "Range", "Default",
                         "Decimal places", "\"Off\" allowed", "yes", "no", "Values", "Value", "Meaning",
                         "Appears in", "Read only", "Kind", "Per channel", "Limits that depend on other values",
                         "When", "no limit", "Text", "Device", "Back to the contents", "Off", "Channels", "and", "or",
                         {"", "", "Byte", "Integer (16 bits)", "Integer (32 bits)", "Floating-point number", "Text",
                          "Fixed-point number"}};

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which bytes of UTF-8 text can be.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A comparison of a rule's condition as it is printed.
const char* OperatorText(const std::string& op)
{
    if (op == "==")
        return "=";
    if (op == "!=")
        return "\u2260";
    if (op == "<=")
        return "\u2264";
    if (op == ">=")
        return "\u2265";
    // Points into the argument, so the result may be used only while op exists.
    return op.c_str();
}

// A number with the entry's decimals.
std::string Number(double v, int decimals)
{
    // Negative decimals count as none: 12.5 prints as "12.5" with one decimal, and -1 decimals
    // print the same as 0.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals < 0 ? 0 : decimals, v);
    return buf;
}

// "short|long" split; a text without "|" is both.
std::pair<std::string, std::string> ShortLong(const std::string& text)
{
    // Splits at the first bar only; a further bar stays in the long part.
    const size_t bar = text.find('|');
    if (bar == std::string::npos)
        return {text, text};
    return {text.substr(0, bar), text.substr(bar + 1)};
}

// The topic of an entry name: a channel ending ".<n>" (n above 0) goes on a multi-channel
// device, as the program forms the topic it opens.
std::string TopicOf(const std::string& name, bool multiChannel)
{
    // On a multi-channel device "c1.2" becomes "c1", while "c1.0", "c1.x" and "c1." stay whole.
    // Only the last ending goes, so "a.1.2" gives "a.1". Pages, links and rules are matched
    // through this function, so they have to use the same multiChannel value.
    if (!multiChannel)
        return name;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 >= name.size())
        return name;
    bool aboveZero = false;
    for (size_t i = dot + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return name;
        aboveZero = aboveZero || name[i] != '0';
    }
    return aboveZero ? name.substr(0, dot) : name;
}

// One section of the description tree as the help shows it. The section name has no brackets and
// forms the topic "item_<section>"; title and description are the short and long halves of the
// title text.
struct SCategory
{
    std::string section, title, description;
    std::vector<std::string> values; // entry names as the tree gives them
};

// The categories of the tree: sections with a title that show values or items.
std::vector<SCategory> Categories(const famdata::Family& f, const famdata::CTextTable& texts, char letter)
{
    std::vector<SCategory> out;
    SCategory* current = nullptr;
    for (const std::string& line : f.tree) {
        if (line[0] == '[') {
            out.push_back({line.substr(1, line.size() - 2), {}, {}, {}});
            // Taken anew after each push_back, since growing the vector may move the elements.
            current = &out.back();
            continue;
        }
        if (!current)
            continue;
        const size_t eq = line.find('=');
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "title") {
            const famdata::TextItem* t = texts.Find(letter, value, "title");
            // A title without a text in the list is shown as it stands in the tree.
            const auto [shortText, longText] = ShortLong(t ? std::string(t->text) : value);
            current->title = shortText;
            current->description = longText;
        } else if (key == "value") {
            current->values.push_back(value);
        }
    }
    // Filtered only at the end, because title and values may follow each other in any order within
    // a section.
    std::vector<SCategory> shown;
    for (SCategory& c : out)
        if (!c.title.empty() && !c.values.empty())
            shown.push_back(std::move(c));
    return shown;
}

// The written paragraph of a category: the line of its section, else of the section
// without its leading words ("NPX_CONF_INP" -> "CONF_INP"), else of its last word but
// one ("CONF"), else none.
std::string Paragraph(const std::map<std::string, std::string>& paragraphs, const std::string& section)
{
    // Drops one leading word at a time: "NPX_CONF_INP" is looked up whole, then as "CONF_INP",
    // then as "INP". The most specific line therefore wins.
    for (std::string key = section;;) {
        if (const auto it = paragraphs.find(key); it != paragraphs.end())
            return it->second;
        const size_t cut = key.find('_');
        if (cut == std::string::npos)
            break;
        key.erase(0, cut + 1);
    }
    // Reached when no ending matched. In "NPX_CONF_INP" the last two underscores are at 8 and 3,
    // so the word is the four characters from 4, "CONF". With a single underscore the word starts
    // at 0. The test for last > 0 keeps last - 1 from wrapping around.
    const size_t last = section.rfind('_');
    if (last != std::string::npos && last > 0) {
        const size_t before = section.rfind('_', last - 1);
        const std::string word = section.substr(before == std::string::npos ? 0 : before + 1,
                                                last - (before == std::string::npos ? 0 : before + 1));
        if (const auto it = paragraphs.find(word); it != paragraphs.end())
            return it->second;
    }
    return {};
}

// The title is escaped here, but the body goes in as it is and must already be HTML. The style
// sheet is linked by its bare name, so it has to lie in the same folder as the pages.
std::string Page(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + Html(title) +
           "</title><link rel=\"stylesheet\" href=\"help.css\"></head>\n<body>\n<h1>" + Html(title) + "</h1>\n" +
           body + "</body></html>\n";
}

const char* const kStyle = "body { font-family: sans-serif; }\n"
                           "table { border-collapse: collapse; }\n"
                           "td, th { border: 1px solid #999; padding: 2px 6px; text-align: left; }\n"
                           "p.nav { font-size: small; }\n";

struct SHelpSet
{
    std::string helpStem;
    const famdata::Family* family;
};

// Writes the pages and the help project of one help file; command is the generator's
// command line that compiles it.
bool WriteHelp(const famdata::Family& f, const famdata::CTextTable& texts, char letter,
               const std::map<std::string, std::string>& paragraphs, const std::string& helpStem,
               const std::string& typeNames, const fs::path& work, const fs::path& output,
               const std::string& generator, std::string& command, std::string& error)
{
    // Any letter other than G gets the English words.
    const SWords& w = letter == 'G' ? kGerman : kEnglish;
    const bool multi = f.channels > 1;
    const fs::path dir = work / (helpStem + letter);
    std::error_code ec;
    // Clears pages left by an earlier run. The error code is set again by create_directories, so
    // only a failure to create the folder counts.
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot create " + dir.string();
        return false;
    }
    // Must stay unchanged from here on: inCategories keeps pointers to its elements.
    const std::vector<SCategory> categories = Categories(f, texts, letter);
    // Categories per topic, and the topics in file order (each once).
    std::map<std::string, std::vector<const SCategory*>> inCategories;
    // Channels of one name fold into one topic, so a category can be entered several times under
    // it; the parameter page removes the repeats.
    for (const SCategory& c : categories)
        for (const std::string& v : c.values)
            inCategories[TopicOf(v, multi)].push_back(&c);
    std::vector<const famdata::EntryDef*> topics;
    std::set<std::string> seen;
    for (const famdata::EntryDef& e : f.entries) {
        if (e.cls == famdata::kClassTree)
            continue;
        // The first entry of a topic stands for all its channels: its unit, limits, default and
        // names are the ones the page shows.
        if (seen.insert(TopicOf(e.name.str(), multi)).second)
            topics.push_back(&e);
    }
    // Gives the short and long name; both are empty when the entry has no name text.
    auto nameOf = [&](std::string_view name) { return ShortLong(famdata::EntryNameText(texts, letter, name)); };
    // A rule's condition as a reader knows it: each compared entry by its long name, an
    // enumerated value by its text, "opt." switches and names the family does not know as
    // they stand.
    std::map<std::string, const famdata::EntryDef*> byName;
    // Keyed in lower case so that a condition finds its entry however it is written. Of names that
    // differ only in case the first is kept.
    for (const famdata::EntryDef& e : f.entries)
        byName.emplace(Lower(e.name.str()), &e);
    // Returns finished HTML, which callers must not escape again. Terms are joined by "and", the
    // values of one term by "or": a term on an enumeration with the values 1 and 2 reads like
    // "Mode" = 1 (Manual) or 2 (Automatic). A condition without parsed terms is printed in its
    // source form.
    auto ConditionText = [&](const famdata::Condition& cond) {
        if (cond.terms.empty())
            return "<code>" + Html(cond.text) + "</code>";
        std::string out;
        for (const famdata::CondTerm& t : cond.terms) {
            if (!out.empty())
                out += " " + Html(w.andWord) + " ";
            const auto it = byName.find(Lower(t.name));
            const famdata::EntryDef* e = it == byName.end() ? nullptr : it->second;
            if (!e) {
                out += "<code>" + Html(t.name) + "</code>";
            } else {
                out += "&ldquo;" + Html(nameOf(e->name).second) + "&rdquo;";
            }
            out += " " + Html(OperatorText(t.op)) + " ";
            std::string values;
            for (double v : t.values) {
                if (!values.empty())
                    values += " " + Html(w.orWord) + " ";
                // Values of an enumeration are whole numbers, and so are those compared with an
                // unknown name, for which no decimals are known.
                std::string value = e ? Number(v, e->IsEnum() ? 0 : e->decimals) : Number(v, 0);
                if (e && e->IsEnum())
                    if (const famdata::TextItem* item =
                            texts.Find(letter, e->enumList + "_" + std::to_string(static_cast<int>(v)), "enum"))
                        value += " (" + std::string(item->text) + ")";
                values += Html(value);
            }
            out += values;
        }
        return out;
    };
    auto link = [&](const std::string& topic, const std::string& text) {
        return "<a href=\"" + Html(FileName(topic)) + "\">" + Html(text) + "</a>";
    };

    // The device's name: the names of the types the file serves, as the program shows
    // them; without one, the long title of the tree's root.
    std::string deviceName = typeNames.empty() ? f.name : typeNames;
    // Only used without type names: the loop then looks for the title in [Root.Data], and f.name
    // remains if that title has no text.
    bool inRoot = false;
    for (const std::string& line : f.tree) {
        if (!typeNames.empty())
            break;
        if (line[0] == '[')
            inRoot = line == "[Root.Data]";
        else if (inRoot && line.rfind("title=", 0) == 0)
            if (const famdata::TextItem* t = texts.Find(letter, line.substr(6), "title"))
                deviceName = ShortLong(std::string(t->text)).second;
    }
    const std::string nav = "<p class=\"nav\">" + link("_Contents", w.back) + "</p>\n";

    // These three strings grow along with the pages and become the keyword, file and contents
    // parts of the help project at the end. The project lists its files by name, so the style
    // sheet has to be entered too.
    std::string keywords, files = "<file>help.css</file>\n", sections;
    // A page is found by its topic; a parameter's also by "value_" and its name, the topic
    // the parameter tables open.
    auto addPage = [&](const std::string& topic, const std::string& title, const std::string& body,
                       bool parameter = false) {
        // Title, topic and file name are raw and escaped here; the body must be HTML. Each call
        // also registers the page in the project, so a page written by other means would not get
        // into the help file.
        keywords += "<keyword name=\"" + Html(title) + "\" id=\"" + Html(topic) + "\" ref=\"" + Html(FileName(topic)) +
                    "\"/>\n";
        if (parameter)
            keywords += "<keyword name=\"" + Html(title) + "\" id=\"value_" + Html(topic) + "\" ref=\"" +
                        Html(FileName(topic)) + "\"/>\n";
        files += "<file>" + Html(FileName(topic)) + "</file>\n";
        return wholefile::Write(dir / FileName(topic), Page(title, body));
    };

    // The contents page: the device, its categories and every parameter.
    std::string body = "<p>" + Html(w.device) + ": " + Html(deviceName);
    if (multi)
        body += ", " + Html(w.channels) + ": " + std::to_string(f.channels);
    body += "</p>\n<h2>" + Html(w.categories) + "</h2>\n<ul>\n";
    // These links lead to pages written further down, so the topic "item_" and section must be
    // formed the same way in both places.
    for (const SCategory& c : categories)
        body += "<li>" + link("item_" + c.section, c.title) + " &ndash; " + Html(c.description) + "</li>\n";
    body += "</ul>\n<h2>" + Html(w.parameters) + "</h2>\n<ul>\n";
    for (const famdata::EntryDef* e : topics) {
        const auto [shortName, longName] = nameOf(e->name);
        body += "<li>" + link(TopicOf(e->name.str(), multi), longName) + " (" + Html(shortName) + ")</li>\n";
    }
    body += "</ul>\n";
    if (!addPage("_Contents", deviceName, body)) {
        error = "cannot write the pages of " + helpStem;
        return false;
    }
    // Left open on purpose: the category sections are nested in it, and it is closed after the
    // parameter pages.
    sections += "<section title=\"" + Html(deviceName) + "\" ref=\"" + FileName("_Contents") + "\">\n";

    // A page per category: the written paragraph and its parameters.
    for (const SCategory& c : categories) {
        std::string b = nav + "<p>" + Html(c.description) + "</p>\n";
        if (const std::string p = Paragraph(paragraphs, c.section); !p.empty())
            b += "<p>" + Html(p) + "</p>\n";
        b += "<table><tr><th>" + Html(w.shortName) + "</th><th>" + Html(w.parameters) + "</th></tr>\n";
        // A category that lists "c1.1" and "c1.2" on a multi-channel device gets one row, for
        // "c1", named after whichever comes first.
        std::set<std::string> listed;
        for (const std::string& v : c.values) {
            const std::string topic = TopicOf(v, multi);
            if (!listed.insert(topic).second)
                continue;
            const auto [shortName, longName] = nameOf(v);
            b += "<tr><td>" + Html(shortName) + "</td><td>" + link(topic, longName) + "</td></tr>\n";
        }
        b += "</table>\n";
        if (!addPage("item_" + c.section, c.title, b)) {
            error = "cannot write the pages of " + helpStem;
            return false;
        }
        sections += "<section title=\"" + Html(c.title) + "\" ref=\"" + Html(FileName("item_" + c.section)) + "\"/>\n";
    }

    // A page per parameter name.
    for (const famdata::EntryDef* e : topics) {
        const std::string topic = TopicOf(e->name.str(), multi);
        const auto [shortName, longName] = nameOf(e->name);
        const bool text = e->kind == famdata::Kind::String;
        std::string b = nav + "<table>\n";
        // The label is raw text and escaped here, but the value must already be HTML.
        auto row = [&](const char* label, const std::string& htmlValue) {
            b += "<tr><th>" + Html(label) + "</th><td>" + htmlValue + "</td></tr>\n";
        };
        row(w.shortName, Html(shortName));
        row(w.kind, Html(w.kinds[static_cast<int>(e->kind)]));
        if (!e->unit.empty())
            if (const famdata::TextItem* u = texts.Find(letter, e->unit, "unit"))
                row(w.unit, Html(u->text));
        // Texts have no numeric limits, and an enumeration has its table of values further down
        // instead of a range.
        if (!text && !e->IsEnum()) {
            row(w.range, Html(Number(e->min, e->decimals) + " … " + Number(e->max, e->decimals)));
            row(w.decimals, std::to_string(e->decimals));
        }
        // The order of the cases matters: a default of -32000 on an entry that allows "off" is
        // printed as the word for off, and this is tested before the enumeration, which would look
        // for a text of that number.
        if (text)
            row(w.defaultValue, Html(e->defText));
        else if (e->offAllowed && e->defNumber == -32000)
            row(w.defaultValue, Html(w.off));
        else if (e->IsEnum()) {
            const int v = static_cast<int>(e->defNumber);
            const famdata::TextItem* t = texts.Find(letter, e->enumList + "_" + std::to_string(v), "enum");
            row(w.defaultValue, std::to_string(v) + (t ? " (" + Html(t->text) + ")" : std::string()));
        } else
            row(w.defaultValue, Html(Number(e->defNumber, e->decimals)));
        if (!text)
            row(w.offAllowed, Html(e->offAllowed ? w.yes : w.no));
        if (e->readOnly)
            row(w.readOnly, Html(w.yes));
        // A topic that differs from the name has lost a channel ending, so the parameter exists
        // per channel even if the entry is not marked so.
        if (e->perChannel || topic != e->name)
            row(w.perChannel, Html(w.yes));
        b += "</table>\n";
        // The table is left out if the family has no such list. A value without a text still gets
        // its row, with an empty meaning.
        if (const famdata::EnumDef* en = e->IsEnum() ? f.FindEnum(e->enumList) : nullptr) {
            b += "<h2>" + Html(w.values) + "</h2>\n<table><tr><th>" + Html(w.value) + "</th><th>" + Html(w.meaning) +
                 "</th></tr>\n";
            for (int v : en->values) {
                const famdata::TextItem* t = texts.Find(letter, en->name + "_" + std::to_string(v), "enum");
                b += "<tr><td>" + std::to_string(v) + "</td><td>" + (t ? Html(t->text) : std::string()) + "</td></tr>\n";
            }
            b += "</table>\n";
        }
        std::string rules;
        for (const famdata::RuleDef& r : f.rules) {
            // Compared by topic, so a rule for a single channel, such as "c1.2", also appears on
            // the shared page "c1".
            if (TopicOf(r.target, multi) != topic)
                continue;
            std::string what;
            // A rule may set one limit only; the other, and the decimals, then come from the
            // entry. With an entry of 0 to 100 without decimals, a rule with only a maximum of 50
            // prints "0 … 50".
            if (r.min || r.max)
                what += Html(Number(r.min.value_or(e->min), r.decimals.value_or(e->decimals)) + " … " +
                             Number(r.max.value_or(e->max), r.decimals.value_or(e->decimals)));
            if (r.decimals)
                what += (what.empty() ? "" : ", ") + Html(w.decimals) + " " + std::to_string(*r.decimals);
            // Tests whether the rule sets the switch at all; a rule that sets it to false is
            // printed too, as "no".
            if (r.offAllowed)
                what += (what.empty() ? "" : ", ") + Html(w.offAllowed) + " " + Html(*r.offAllowed ? w.yes : w.no);
            rules += "<li>" + Html(w.when) + " " + ConditionText(r.when) + ": " + what + "</li>\n";
        }
        if (!rules.empty())
            b += "<h2>" + Html(w.rules) + "</h2>\n<ul>\n" + rules + "</ul>\n";
        if (const auto it = inCategories.find(topic); it != inCategories.end()) {
            b += "<h2>" + Html(w.appearsIn) + "</h2>\n<ul>\n";
            // Drops repeated categories while keeping the order in which the tree names them;
            // iterating over a set of pointers would give an arbitrary order.
            std::set<const SCategory*> done;
            for (const SCategory* c : it->second)
                if (done.insert(c).second)
                    b += "<li>" + link("item_" + c->section, c->title) + "</li>\n";
            b += "</ul>\n";
        }
        // The last argument adds the second keyword, "value_" and the topic, which only parameter
        // pages have.
        if (!addPage(topic, longName + " (" + shortName + ")", b, true)) {
            error = "cannot write the pages of " + helpStem;
            return false;
        }
    }
    sections += "</section>\n";
    if (!wholefile::Write(dir / "help.css", kStyle)) {
        error = "cannot write " + (dir / "help.css").string();
        return false;
    }

    // Each help file needs a namespace of its own, hence the help stem and the letter: stem "ABC"
    // in German ends in "abc.g".
    std::string ns = "vaskora.device." + helpStem + "." + std::string(1, letter);
    for (char& c : ns)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The collected parts are already escaped and go in unchanged. The project is written last,
    // when every page has been entered.
    const std::string project = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QtHelpProject version=\"1.0\">\n"
                                "<namespace>" +
                                ns + "</namespace>\n<virtualFolder>device</virtualFolder>\n<filterSection>\n<toc>\n" +
                                sections + "</toc>\n<keywords>\n" + keywords + "</keywords>\n<files>\n" + files +
                                "</files>\n</filterSection>\n</QtHelpProject>\n";
    const fs::path qhp = dir / "help.qhp";
    if (!wholefile::Write(qhp, project)) {
        error = "cannot write " + qhp.string();
        return false;
    }
    // Only put together here; main runs it once all projects are written. The quotes keep paths
    // with spaces whole, and both output streams go to generator.log beside the pages.
    command = "\"" + generator + "\" -s \"" + qhp.string() + "\" -o \"" + output.string() + "\" >\"" +
              (dir / "generator.log").string() + "\" 2>&1";
    return true;
}

// The names of the types, as the program's type list shows them, joined by ", "; strings
// are the user-interface strings of the language by their ids ("<id>\t<text>").
std::string TypeNames(const std::vector<int>& types, const std::map<std::string, std::string>& strings)
{
    // Types without a model or without a string in this language are passed over. If none is left
    // the result is empty, and WriteHelp then takes the device name from the tree.
    std::string names;
    for (const int type : types) {
        const modeltable::SModel* model = modeltable::FindModel(type);
        const auto it = model ? strings.find(std::to_string(model->nNameId)) : strings.end();
        if (it == strings.end())
            continue;
        if (names.find(it->second) != std::string::npos)
            continue;
        names += (names.empty() ? "" : ", ") + it->second;
    }
    return names;
}

// A list of one language, "<key>\t<text>" a line: the category paragraphs ("<section or
// first word>\t<paragraph>") or the user-interface strings.
bool ReadParagraphs(const std::string& path, std::map<std::string, std::string>& paragraphs, std::string& error)
{
    // Empty lines and those starting with "#" are skipped. Entries are added to what the map
    // already holds, so several files for one letter merge and the later line wins for a repeated
    // key.
    std::string text;
    if (!wholefile::Read(path, text)) {
        error = "cannot read " + path;
        return false;
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // Only the first tab separates; further tabs belong to the text.
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            error = path + ": a line without a tab: " + line;
            return false;
        }
        paragraphs[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return true;
}

} // namespace

// helpgen <qhelpgenerator> <output folder> <work folder> <stamp file>
//         <L>=<text list> ... <L>:<category paragraphs> ... <L>@<UI strings> ... -- <family source> ...
int main(int argc, char** argv)
{
    if (argc < 6) {
        std::cerr << "helpgen <qhelpgenerator> <bin dir> <work dir> <stamp> L=<texts.tsv>... L:<paragraphs>... -- "
                     "<family>...\n";
        return 2;
    }
    const std::string generator = argv[1];
    const fs::path binDir = argv[2], work = argv[3], stamp = argv[4];
    famdata::CTextTable texts;
    std::map<char, std::map<std::string, std::string>> paragraphs;
    std::map<char, std::map<std::string, std::string>> uiStrings;
    int i = 5;
    // The second character of an argument tells what it is: "@" for interface strings, ":" for
    // paragraphs, "=" for a text list. The kinds may come in any order before "--".
    for (; i < argc && std::string(argv[i]) != "--"; ++i) {
        const std::string arg = argv[i];
        std::string tsv, error;
        if (arg.size() >= 3 && arg[1] == '@') {
            if (!ReadParagraphs(arg.substr(2), uiStrings[arg[0]], error)) {
                std::cerr << "helpgen: " << error << "\n";
                return 1;
            }
            continue;
        }
        if (arg.size() >= 3 && arg[1] == ':') {
            if (!ReadParagraphs(arg.substr(2), paragraphs[arg[0]], error)) {
                std::cerr << "helpgen: " << error << "\n";
                return 1;
            }
            continue;
        }
        if (arg.size() < 3 || arg[1] != '=' || !wholefile::Read(arg.substr(2), tsv) || !texts.Add(arg[0], tsv, error)) {
            std::cerr << "helpgen: bad text list " << arg << " " << error << "\n";
            return 1;
        }
    }
    // The file names of the finished help, which become the content of the stamp file.
    std::string made;
    // Kept across all family sources, so a help file shared by several stems is written once, from
    // the first stem that names it.
    std::set<std::string> done;
    std::vector<std::string> commands;
    for (++i; i < argc; ++i) {
        std::string source, error;
        std::vector<famdata::StemDef> stems;
        if (!wholefile::Read(argv[i], source) || !famdata::ReadStems(source, stems, error)) {
            std::cerr << argv[i] << ": cannot read its stems " << error << "\n";
            return 1;
        }
        for (const famdata::StemDef& stem : stems) {
            // The help describes the stem at its highest version: what a version adds
            // (programs, say) has its pages, and a later version drops nothing.
            famdata::Family f;
            // Dereferenced without a test, so a stem must have at least one version.
            const int version = *std::max_element(stem.versions.begin(), stem.versions.end());
            if (!famdata::ParseFamily(source, stem.stem, f, error, version)) {
                std::cerr << argv[i] << " (" << stem.stem << "): " << error << "\n";
                return 1;
            }
            // Types of one stem may have different help files, so each type is looked at, and a
            // file is made for each new help stem among them.
            for (int type : stem.types) {
                if (!supporttable::HasDeviceHelp(type))
                    continue;
                const std::string helpStem = supporttable::FindStems(type)->pszHelp;
                if (!done.insert(helpStem).second)
                    continue;
                // The types of the stem that this help file serves.
                std::vector<int> served;
                // Gathers every type of this stem with the same help file, so that the page names
                // them all and not just the type that led here.
                for (int other : stem.types)
                    if (supporttable::HasDeviceHelp(other) && supporttable::FindStems(other)->pszHelp == helpStem)
                        served.push_back(other);
                // Both languages are always made. A letter without paragraphs or interface strings
                // gets empty maps here, which leaves out the paragraphs and falls back to the
                // tree's title.
                for (const char letter : {'G', 'E'}) {
                    const fs::path out = binDir / (helpStem + letter + ".hlp");
                    std::string command;
                    if (!WriteHelp(f, texts, letter, paragraphs[letter], helpStem, TypeNames(served, uiStrings[letter]),
                                   work, out, generator, command, error)) {
                        std::cerr << argv[i] << " (" << stem.stem << "): " << error << "\n";
                        return 1;
                    }
                    // Nothing is compiled yet, so an error in a later family ends the run before
                    // the generator has been started at all.
                    commands.push_back(command);
                    made += out.filename().string() + "\n";
                }
            }
        }
    }
    // The help files are compiled side by side: the generator mostly waits for its
    // database writes.
    std::atomic<size_t> next{0};
    // Set by any worker and read after all have been joined.
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            // The increment is atomic, so each index goes to exactly one worker, and a worker ends
            // when its index reaches the size. The list of commands is complete and no longer
            // changes, so it needs no lock.
            for (size_t k = next++; k < commands.size(); k = next++)
                if (std::system(commands[k].c_str()) != 0) {
                    // The other commands still run after a failure, so one run reports every help
                    // file that does not compile.
                    std::cerr << "helpgen: help generator failed: " << commands[k] << "\n";
                    failed = true;
                }
        });
    for (std::thread& t : workers)
        t.join();
    if (failed)
        return 1;
    // Written last and only if every command succeeded, so a failed run does not renew the stamp.
    if (!wholefile::Write(stamp, made)) {
        std::cerr << "helpgen: cannot write " << stamp << "\n";
        return 1;
    }
    return 0;
}
