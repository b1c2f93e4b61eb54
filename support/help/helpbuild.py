#!/usr/bin/env python3
"""Builds the program's help project and checks its topics.

  helpbuild.py topics <source folder>
      prints every help topic the program's code opens, one a line
  helpbuild.py check <source folder> <pages folder> <letter>...
      fails (status 1, naming them) when a topic the code opens has no page in a language
  helpbuild.py project <pages folder> <letter> <output .qhp>
      writes the Qt help project of one language (pages, contents tree, index) beside
      copies of its pages

A language's pages lie in <pages folder>/<letter>/: one HTML file per page and toc.txt,
the contents tree (one page file a line, indented by two spaces per level). A page names
the help topics it serves in <meta name="topics" content="1030 1031"> and its index words
in <meta name="keywords" content="word; word">.
"""
import html
import os
import re
import shutil
import sys

# Where the code names a help topic: the argument of ShowHelp and SetHelpTopic, a
# constant kHelp... or a member m_nHelp..., and the numbers a ...Help...() function
# returns.
TOPIC_PATTERNS = [
    re.compile(r"\bShowHelp\s*\(([^;]*)\)"),
    re.compile(r"\bSetHelpTopic\s*\(([^;]*)\)"),
    re.compile(r"\bk\w*Help\w*\s*=\s*([^;]*);"),
    re.compile(r"\bm_n\w*Help\w*\s*=\s*([^;]*);"),
]
HELP_FUNCTION = re.compile(r"^\w[\w:<>, *&]*\b\w*Help(Id|Topic)\s*\(\s*\)\s*const\s*$")
# Topics have four digits; command ids have five.
NUMBER = re.compile(r"\b([1-9]\d{3})\b")


def collect_topics(source):
    topics = {}
    for root, _dirs, files in os.walk(source):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
            in_function = False
            for number, line in enumerate(lines, 1):
                where = "%s:%d" % (os.path.relpath(path, source), number)
                if HELP_FUNCTION.match(line):
                    in_function = True
                    continue
                if in_function:
                    if line.startswith("}"):
                        in_function = False
                    elif "return" in line:
                        for n in NUMBER.findall(line):
                            topics.setdefault(int(n), where)
                    continue
                for pattern in TOPIC_PATTERNS:
                    for m in pattern.finditer(line):
                        for n in NUMBER.findall(m.group(1)):
                            topics.setdefault(int(n), where)
    # Topic 0 opens the contents.
    topics.pop(0, None)
    return topics


class Page:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.file = os.path.basename(path)
        m = re.search(r"<title>(.*?)</title>", text, re.S)
        if not m:
            raise SystemExit("%s: no <title>" % path)
        self.title = html.unescape(m.group(1).strip())
        self.topics = []
        self.keywords = []
        for name, content in re.findall(r'<meta\s+name="(\w+)"\s+content="([^"]*)"', text):
            if name == "topics":
                self.topics += [int(t) for t in content.split()]
            elif name == "keywords":
                self.keywords += [k.strip() for k in html.unescape(content).split(";") if k.strip()]


def read_pages(folder):
    pages = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".html"):
            pages[name] = Page(os.path.join(folder, name))
    return pages


def check(source, pages_root, letters):
    topics = collect_topics(source)
    missing = []
    for letter in letters:
        served = set()
        for page in read_pages(os.path.join(pages_root, letter)).values():
            served.update(page.topics)
        for topic in sorted(topics):
            if topic not in served:
                missing.append("%s: help topic %d (%s) has no page" % (letter, topic, topics[topic]))
    for line in missing:
        print(line, file=sys.stderr)
    return 1 if missing else 0


def read_toc(folder, pages):
    entries = []
    with open(os.path.join(folder, "toc.txt"), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            depth = (len(line) - len(line.lstrip(" "))) // 2
            name = line.strip()
            if name not in pages:
                raise SystemExit("%s/toc.txt:%d: no page %s" % (folder, number, name))
            entries.append((depth, name))
    return entries


def project(pages_root, letter, output):
    folder = os.path.join(pages_root, letter)
    pages = read_pages(folder)
    toc = read_toc(folder, pages)
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<QtHelpProject version="1.0">',
           "<namespace>vaskora.program.%s</namespace>" % letter.lower(), "<virtualFolder>program</virtualFolder>",
           "<filterSection>", "<toc>"]
    stack = []
    for i, (depth, name) in enumerate(toc):
        while len(stack) > depth:
            out.append("</section>")
            stack.pop()
        has_children = i + 1 < len(toc) and toc[i + 1][0] > depth
        attrs = 'title="%s" ref="%s"' % (html.escape(pages[name].title), html.escape(name))
        if has_children:
            out.append("<section %s>" % attrs)
            stack.append(name)
        else:
            out.append("<section %s/>" % attrs)
    while stack:
        out.append("</section>")
        stack.pop()
    out += ["</toc>", "<keywords>"]
    # The first page of the contents is the page the help window opens without a topic.
    if toc:
        out.append('<keyword name="%s" id="_Contents" ref="%s"/>' % (html.escape(pages[toc[0][1]].title),
                                                                    html.escape(toc[0][1])))
    for name, page in pages.items():
        out.append('<keyword name="%s" ref="%s"/>' % (html.escape(page.title), html.escape(name)))
        for topic in page.topics:
            out.append('<keyword name="%s" id="%d" ref="%s"/>' % (html.escape(page.title), topic, html.escape(name)))
        for word in page.keywords:
            out.append('<keyword name="%s" ref="%s"/>' % (html.escape(word), html.escape(name)))
    out += ["</keywords>", "<files>"]
    for name in sorted(os.listdir(folder)):
        if name.endswith((".html", ".css", ".png")):
            out.append("<file>%s</file>" % html.escape(name))
    out += ["</files>", "</filterSection>", "</QtHelpProject>", ""]
    # The project lies beside copies of the pages: qhelpgenerator takes files relative to it.
    target = os.path.dirname(os.path.abspath(output))
    os.makedirs(target, exist_ok=True)
    for name in os.listdir(folder):
        if name.endswith((".html", ".css", ".png")):
            shutil.copyfile(os.path.join(folder, name), os.path.join(target, name))
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out))
    return 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "topics":
        for topic, where in sorted(collect_topics(argv[2]).items()):
            print("%d\t%s" % (topic, where))
        return 0
    if len(argv) >= 5 and argv[1] == "check":
        return check(argv[2], argv[3], argv[4:])
    if len(argv) == 5 and argv[1] == "project":
        return project(argv[2], argv[3], argv[4])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
