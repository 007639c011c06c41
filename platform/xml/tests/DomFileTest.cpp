// Loading and saving files: round trips, awkward text, parse errors, and saves that fail
// without harming the file they were to replace.
#include "PlatformTestUtil.h"
#include "XmlTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

namespace {

class DomFileTest : public DomTest {
 protected:
  void SetUp() override {
    DomTest::SetUp();
    // Each test gets a fresh temporary folder, so entries() lists only the files that test made.
    dir = std::make_unique<platform_test::TempDir>();
  }
  // Reports success only by the VARIANT_BOOL out value; the HRESULT of load is dropped, so callers
  // that need it call doc->load directly.
  bool load(IXMLDOMDocument* d, const std::string& path) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    d->load(_variant_t(path), &ok);
    return ok == VARIANT_TRUE;
  }
  HRESULT save(IXMLDOMDocument* d, const std::string& path) { return d->save(_variant_t(path)); }
  struct Failure {
    LONG code, line, column, offset;
    std::string reason;
  };
  // Only get_parseError is checked; the other getters' results are ignored, and the
  // value-initialised Failure keeps zeros and an empty reason for anything a getter leaves unset.
  Failure parseFailure(IXMLDOMDocument* d) {
    IXMLDOMParseErrorPtr e;
    com::check(d->get_parseError(&e));
    Failure f{};
    e->get_errorCode(&f.code);
    e->get_line(&f.line);
    e->get_linepos(&f.column);
    e->get_filepos(&f.offset);
    _bstr_t reason;
    e->get_reason(reason.GetAddress());
    f.reason = reason.utf8();
    return f;
  }
  // Sorted so the tests can compare the folder's contents against a fixed list whatever order the
  // directory iterator yields.
  std::vector<std::string> entries() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir->path())) {
      out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // The get_item result is not checked, so callers test the returned pointer themselves where an
  // index may be out of range.
  IXMLDOMNodePtr child(IXMLDOMNode* parent, LONG index) {
    IXMLDOMNodeListPtr list;
    com::check(parent->get_childNodes(&list));
    IXMLDOMNodePtr n;
    list->get_item(index, &n);
    return n;
  }
  LONG childCount(IXMLDOMNode* parent) {
    IXMLDOMNodeListPtr list;
    com::check(parent->get_childNodes(&list));
    LONG n = 0;
    list->get_length(&n);
    return n;
  }
  IXMLDOMNodePtr cdata(const char* value) {
    IXMLDOMCDATASectionPtr c;
    com::check(doc->createCDATASection(_bstr_t(value), &c));
    return IXMLDOMNodePtr(c);
  }
  IXMLDOMNodePtr textNode(const char* value) {
    IXMLDOMTextPtr t;
    com::check(doc->createTextNode(_bstr_t(value), &t));
    return IXMLDOMNodePtr(t);
  }

  std::unique_ptr<platform_test::TempDir> dir;
};

TEST_F(DomFileTest, SaveAndLoadKeepStructureAttributesAndText) {
  IXMLDOMElementPtr root = element("Project");
  com::check(doc->putref_documentElement(root));
  IXMLDOMElementPtr jvm = element("CurrentJVM");
  append(root, jvm);
  // Holds backslashes, an ampersand, angle brackets, both kinds of quote, a tab, a newline and a
  // multi-byte UTF-8 sequence, all of which must be escaped in an attribute and come back
  // unchanged.
  const std::string awkward = "C:\\Program Files\\J&K <\"x\"> 'y'\ttab\nline \xE2\x82\xAC";
  com::check(jvm->setAttribute(_bstr_t("Name"), _variant_t(awkward)));
  append(jvm, cdata("/jre/lib/rt.jar"));
  append(jvm, cdata("/jre/lib/ext/a b.zip"));
  IXMLDOMElementPtr paths = element("AddedPaths");
  append(root, paths);
  IXMLDOMElementPtr blank = element("Blank");
  append(root, blank);
  // Whitespace-only text, which a loader that drops layout whitespace could mistake for
  // indentation.
  com::check(blank->put_text(_bstr_t("  ")));

  const std::string file = dir->file("kavringlobals.xml");
  ASSERT_EQ(save(doc, file), S_OK) << lastError();
  // A save that went through a temporary file must leave only the target behind.
  EXPECT_EQ(entries(), std::vector<std::string>{"kavringlobals.xml"}) << "no temporary left";

  IXMLDOMDocumentPtr again = newDocument();
  ASSERT_TRUE(load(again, file));
  const auto jvms = select(again, "/Project/CurrentJVM");
  ASSERT_EQ(jvms.size(), 1u);
  IXMLDOMElementPtr loaded(jvms[0]);
  EXPECT_EQ(attribute(loaded, "Name"), awkward);
  ASSERT_EQ(childCount(loaded), 2) << "each CDATA section stays a node of its own";
  EXPECT_EQ(text(child(loaded, 0)), "/jre/lib/rt.jar");
  EXPECT_EQ(text(child(loaded, 1)), "/jre/lib/ext/a b.zip");
  DOMNodeType type = NODE_INVALID;
  child(loaded, 0)->get_nodeType(&type);
  EXPECT_EQ(type, NODE_CDATA_SECTION);
  EXPECT_EQ(select(again, "/Project/AddedPaths").size(), 1u);
  EXPECT_EQ(text(select(again, "//Blank")[0]), "  ") << "whitespace-only content survives";
  // Project has exactly the three elements appended above; any indentation text the saver wrote
  // must not come back as extra child nodes.
  EXPECT_EQ(childCount(select(again, "/Project")[0]), 3) << "layout whitespace does not";
}

TEST_F(DomFileTest, CdataHoldingTheEndMarkerOrACarriageReturnRoundTripsAsText) {
  IXMLDOMElementPtr root = element("AddedPaths");
  com::check(doc->putref_documentElement(root));
  append(root, cdata("/odd]]>name.jar"));
  append(root, cdata("/second]]>.jar"));
  append(root, textNode("plain"));
  append(root, cdata("/normal.jar"));
  // A carriage return inside CDATA, which line-end normalisation would turn into a newline.
  append(root, cdata("/cr\r.jar"));
  append(root, element("Break"));
  append(root, textNode("text\r\n"));
  const std::string file = dir->file("paths.xml");
  ASSERT_EQ(save(doc, file), S_OK) << lastError();

  IXMLDOMDocumentPtr again = newDocument();
  ASSERT_TRUE(load(again, file)) << platform_test::readText(file);
  IXMLDOMElementPtr loaded;
  com::check(again->get_documentElement(&loaded));
  // Seven children: the two CDATA sections holding "]]>", "plain", the normal CDATA, the one with
  // the carriage return, the Break element and the trailing text; adjacent text and CDATA must not
  // merge.
  ASSERT_EQ(childCount(loaded), 7) << platform_test::readText(file);
  EXPECT_EQ(text(child(loaded, 0)), "/odd]]>name.jar");
  EXPECT_EQ(text(child(loaded, 1)), "/second]]>.jar");
  EXPECT_EQ(text(child(loaded, 2)), "plain");
  EXPECT_EQ(text(child(loaded, 3)), "/normal.jar");
  EXPECT_EQ(text(child(loaded, 4)), "/cr\r.jar") << "a carriage return is no line end";
  // Index 5 is the Break element, so the trailing text is at 6.
  EXPECT_EQ(text(child(loaded, 6)), "text\r\n");
  // The element's text joins every child's text in order, with the empty Break adding nothing.
  EXPECT_EQ(text(loaded), "/odd]]>name.jar/second]]>.jarplain/normal.jar/cr\r.jartext\r\n");
}

TEST_F(DomFileTest, FailedSaveKeepsTheOldFile) {
  const std::string file = dir->file("App.jniprj");
  platform_test::writeText(file, "<KAVRIN><OLD/></KAVRIN>");
  ASSERT_TRUE(loadXml("<KAVRIN><NEW/></KAVRIN>"));

  // A folder where the temporary file would go: the save fails before the rename.
  const std::string blocked = dir->file("sub");
  // A regular file named "sub", so "sub/App.jniprj" has a parent that is not a directory and
  // nothing can be created there.
  platform_test::writeText(blocked, "a regular file");
  EXPECT_TRUE(FAILED(save(doc, blocked + "/App.jniprj")));
  EXPECT_NE(lastError().find("Cannot save"), std::string::npos);
  // The failed save must not touch the regular file in the way.
  EXPECT_EQ(platform_test::readText(blocked), "a regular file");

  // A folder in place of the target: the rename fails, the folder and the old file stay.
  const std::string folder = dir->file("folder.xml");
  // A directory sits at the target path itself.
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  EXPECT_TRUE(FAILED(save(doc, folder)));
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  // A full disk: the error names the file.
  win32::injectWriteFailure("App.jniprj", ENOSPC, 5);
  EXPECT_EQ(save(doc, file), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
  win32::clearWriteFailures();
  // The message must carry the full target path and the text for ENOSPC.
  EXPECT_NE(lastError().find("Cannot save " + file + ": No space left on device"), std::string::npos) << lastError();

  EXPECT_EQ(platform_test::readText(file), "<KAVRIN><OLD/></KAVRIN>");
  // After all three failures the folder holds only what the test created: no temporary file is
  // left behind.
  EXPECT_EQ(entries(), (std::vector<std::string>{"App.jniprj", "folder.xml", "sub"})) << "no temporary left behind";

  // The same document still saves once nothing blocks it, replacing the old content.
  ASSERT_EQ(save(doc, file), S_OK);
  EXPECT_NE(platform_test::readText(file).find("<NEW"), std::string::npos);
}

TEST_F(DomFileTest, SaveReplacesTheFileALinkPointsAtAndKeepsItsMode) {
  const std::string real = dir->file("real.xml");
  platform_test::writeText(real, "<old/>");
  // A mode other than the usual default, so the test shows the mode is carried over to the
  // replacing file.
  ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  const std::string link = dir->file("link.xml");
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  ASSERT_TRUE(loadXml("<new/>"));
  ASSERT_EQ(save(doc, link), S_OK);
  // The link itself must stay a link; the new content goes to the file it points at.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_NE(platform_test::readText(real).find("<new"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DomFileTest, MalformedTextGivesReasonOffsetAndEmptiesTheDocument) {
  ASSERT_TRUE(loadXml("<KAVRIN><KEEP/></KAVRIN>"));
  EXPECT_FALSE(loadXml("<KAVRIN>\n  <CLASS NAME='x'>\n</KAVRIN>"));
  const Failure f = parseFailure(doc);
  EXPECT_NE(f.code, 0);
  EXPECT_FALSE(f.reason.empty());
  EXPECT_EQ(f.line, 3);
  // The first two lines take 9 and 19 bytes, so "</KAVRIN>" starts at offset 28; offset 30 and
  // column 3 both point at the name after "</".
  EXPECT_EQ(f.offset, 30) << "the closing tag that does not match";
  EXPECT_EQ(f.column, 3);
  // Starts true so the check fails if hasChildNodes writes nothing.
  VARIANT_BOOL has = VARIANT_TRUE;
  doc->hasChildNodes(&has);
  EXPECT_EQ(has, VARIANT_FALSE) << "a failed load leaves the document empty";

  ASSERT_TRUE(loadXml("<ok/>"));
  EXPECT_EQ(parseFailure(doc).code, 0) << "a good load clears the error";

  const std::string file = dir->file("empty.xml");
  // An empty file has no root element and must still give a reason.
  platform_test::writeText(file, "");
  EXPECT_FALSE(load(doc, file));
  EXPECT_FALSE(parseFailure(doc).reason.empty());
  // A duplicate attribute is a well-formedness error even though the tags themselves are fine.
  platform_test::writeText(file, "<a attr='1' attr='2'/>");
  EXPECT_FALSE(load(doc, file));
}

TEST_F(DomFileTest, UnreadableSourcesAreReportedAsLoadFailures) {
  VARIANT_BOOL ok = VARIANT_TRUE;
  // A missing file is S_FALSE with ok false, not a failing HRESULT; the cause lies in the parse
  // error.
  EXPECT_EQ(doc->load(_variant_t(dir->file("missing.xml")), &ok), S_FALSE);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(parseFailure(doc).code, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_NE(parseFailure(doc).reason.find("missing.xml"), std::string::npos);

  // The folder's own path is a directory, not a file, and must fail to load.
  EXPECT_FALSE(load(doc, dir->path()));
  EXPECT_NE(parseFailure(doc).code, 0);

  // A source that is neither a path nor a stream is refused outright, as is a save with no
  // destination.
  EXPECT_EQ(doc->load(_variant_t(LONG(3)), &ok), E_INVALIDARG);
  EXPECT_EQ(doc->save(vtMissing), E_INVALIDARG);
}

TEST_F(DomFileTest, HandWrittenFilesLoadWithoutLayoutNodes) {
  const std::string file = dir->file("hand.xml");
  // UTF-16 with a byte order mark, indented, with a comment and a processing instruction.
  const std::u16string text =
      u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<KAVRIN>\n  <!-- note -->\n"
      u"  <?tool x?>\n  <NAMES_SUBSTITUTED FLDPX=\"-1\">\n    <SUBSTITUTE NAME=\"\u00E9\" TO=\"e\"/>\n"
      u"  </NAMES_SUBSTITUTED>\n</KAVRIN>\n";
  // Copies the UTF-16 code units in host byte order; the byte order mark at the start tells the
  // reader which order that is.
  platform_test::writeText(file,
                           std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)));
  ASSERT_TRUE(load(doc, file)) << parseFailure(doc).reason;
  const auto names = select(doc, "/KAVRIN/NAMES_SUBSTITUTED");
  ASSERT_EQ(names.size(), 1u);
  ASSERT_EQ(childCount(names[0]), 1) << "only the element, no layout text";
  IXMLDOMElementPtr sub(child(names[0], 0));
  ASSERT_NE(sub.GetInterfacePtr(), nullptr);
  EXPECT_EQ(attribute(sub, "NAME"), "\xC3\xA9");
  IXMLDOMElementPtr substituted(names[0]);
  // FLDPX holds "-1", which the test expects to convert to true through a VARIANT.
  EXPECT_TRUE(static_cast<bool>(_variant_t(attribute(substituted, "FLDPX"))));
  EXPECT_EQ(childCount(select(doc, "/KAVRIN")[0]), 1) << "comments and instructions are skipped";
}

// Files of Windows tools declare their encoding: each is read in the one it names (or its byte
// order mark or UTF-16 layout gives); one this reader does not know is a load failure that says so.
TEST_F(DomFileTest, FilesAreReadInTheEncodingTheyDeclare) {
  const std::string file = dir->file("declared.xml");
  // High byte first and no byte order mark, so the reader must work out UTF-16 big-endian from the
  // byte layout alone.
  auto utf16be = [](const std::u16string& text) {
    std::string bytes;
    for (const char16_t unit : text) {
      bytes.push_back(static_cast<char>(unit >> 8));
      bytes.push_back(static_cast<char>(unit & 0xFF));
    }
    return bytes;
  };
  const struct {
    std::string bytes;
    std::string name;  // the NAME attribute, in UTF-8
  } cases[] = {
      {"<?xml version='1.0' encoding='windows-1252'?><a NAME='\x80\xE9\x9F'/>", "\xE2\x82\xAC\xC3\xA9\xC5\xB8"},
      {"<?xml version=\"1.0\" encoding = \"ISO-8859-1\" ?>\r\n<a NAME='\x80\xE9'/>", "\xC2\x80\xC3\xA9"},
      {"\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?><a NAME='\xC3\xA9'/>", "\xC3\xA9"},
      {utf16be(u"<?xml version='1.0' encoding='UTF-16'?><a NAME='\u20AC'/>"), "\xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    platform_test::writeText(file, c.bytes);
    // The loop reuses one document and one file name, so each case must fully replace the previous
    // load.
    ASSERT_TRUE(load(doc, file)) << parseFailure(doc).reason;
    IXMLDOMElementPtr a(select(doc, "/a")[0]);
    EXPECT_EQ(attribute(a, "NAME"), c.name) << c.bytes;
  }
  for (const char* unknown :
       {"<?xml version='1.0' encoding='EBCDIC-US'?><a/>", "<?xml version='1.0' encoding='UTF-16'?><a/>"}) {
    platform_test::writeText(file, unknown);
    EXPECT_FALSE(load(doc, file)) << unknown;
    // "<?xml version='1.0' encoding='" is 30 characters long, so substr(30, 6) takes "EBCDIC" and
    // "UTF-16", the encoding names the reason must mention.
    EXPECT_NE(parseFailure(doc).reason.find(std::string(unknown).substr(30, 6)), std::string::npos)
        << parseFailure(doc).reason;
  }
}

TEST_F(DomFileTest, DeeplyNestedInputIsRefused) {
  std::string deep;
  // At 1200 levels of nesting the load must be refused.
  for (int i = 0; i < 1200; ++i) deep += "<a>";
  for (int i = 0; i < 1200; ++i) deep += "</a>";
  EXPECT_FALSE(loadXml(deep));
  EXPECT_NE(parseFailure(doc).reason.find("nested"), std::string::npos);
  std::string fine;
  // At 900 levels it must still load, so the nesting limit lies somewhere between 900 and 1200.
  for (int i = 0; i < 900; ++i) fine += "<a>";
  for (int i = 0; i < 900; ++i) fine += "</a>";
  EXPECT_TRUE(loadXml(fine));
}

}  // namespace
