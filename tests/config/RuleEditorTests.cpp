// The alert-rule editor of the configuration window: listing, showing,
// saving and deleting rule files of the Rules folder.
#include <QApplication>
#include <QKeyEvent>

#include "ConfigWindowFixture.h"
#include "platform/api/FileApi.h"
#include "support/StderrCapture.h"

namespace configtest {
namespace {

// Fixture for the rule editor: its helpers reach rule files through ListFile and pick entries of
// "listRules" the way the window's own click handler expects.
class RuleEditor : public ConfigWindowTest {
protected:
    // A rule name becomes its file name by adding ".DAT", so "Disk" maps to ListFile("Disk.DAT");
    // the name is not checked here, which lets tests place files under any name.
    fs::path RuleFile(const std::string& name) const { return ListFile(name + ".DAT"); }
    // An empty optional means the key is absent, which keeps "missing" apart from a key stored
    // with an empty value.
    std::optional<std::string> RuleValue(const std::string& name, const std::string& section,
                                         const std::string& key) const {
        return platform::ReadIniValue(RuleFile(name), section, key);
    }
    // Makes the entry current and then calls listRules_Click directly, so the editor is filled by
    // the same handler a mouse click runs.
    void Select(const std::string& name) const {
        const auto found = List("listRules")->findItems(QString::fromStdString(name), Qt::MatchExactly);
        // Exactly one exact match is required, so a duplicate or absent entry fails here; an
        // ASSERT inside a void helper returns only from the helper, and the calling test goes on.
        ASSERT_EQ(found.size(), 1) << name;
        List("listRules")->setCurrentItem(found.first());
        Window()->listRules_Click();
    }
    // Walks the whole drive C of the host rather than just the Rules folder, so a count of one or
    // zero also proves that nothing landed elsewhere; symbolic links are skipped.
    std::vector<std::string> FilesOfHost() const {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(host_.DriveC()))
            if (entry.is_regular_file() && !entry.is_symlink()) files.push_back(entry.path().filename().string());
        return files;
    }
};

TEST_F(RuleEditor, SaveRuleWritesTheTwelveValuesAndKeepsUnknownKeys) {
    // The file starts with System=1 and EventID=7; after the save both follow the editor (System
    // 0, EventID 11), while Note and the whole Custom section, which the editor has no box for,
    // must survive.
    testsupport::WriteHostFile(RuleFile("Disk"),
                               "[LogFile]\r\nSystem=1\r\n[EventDetail]\r\nEventID=7\r\nNote=kept\r\n[Custom]\r\nX=1\r\n");
    Open();
    Window()->ShowPanel(C<QWidget>("picRules"));
    Box("txtRuleName")->setText("Disk");
    Check("chkApp")->setChecked(true);
    Check("chkError")->setChecked(true);
    Check("chkFailure")->setChecked(true);
    Box("txtEventID")->setText("11");
    Box("txtEventSource")->setText("disk");
    // The line break inside the description must not start a new section: the expected value below
    // shows the CR LF pair stored as one space, giving "bad block [LogFile]".
    Box("txtEventDesc")->setText("bad block\r\n[LogFile]");
    Box("txtEventDescEx")->setText("harmless");
    Click("cmdAddRule");
    // Twelve values the editor owns (three log files, five event types, four details) plus the two
    // keys it does not know; "<missing>" makes an absent key fail with a readable value.
    const std::vector<std::tuple<const char*, const char*, const char*>> expected{
        {"LogFile", "Application", "1"}, {"LogFile", "Security", "0"},    {"LogFile", "System", "0"},
        {"EventType", "Info", "0"},      {"EventType", "Warning", "0"},   {"EventType", "Error", "1"},
        {"EventType", "Success", "0"},   {"EventType", "Failure", "1"},   {"EventDetail", "EventID", "11"},
        {"EventDetail", "EventSource", "disk"}, {"EventDetail", "EventDesc", "bad block [LogFile]"},
        {"EventDetail", "EventDescEx", "harmless"}, {"EventDetail", "Note", "kept"}, {"Custom", "X", "1"}};
    for (const auto& [section, key, value] : expected)
        EXPECT_EQ(RuleValue("Disk", section, key).value_or("<missing>"), value) << section << " " << key;
    // Saving over an existing rule lists it once, not twice, and empties the editor.
    EXPECT_EQ(Entries(Window(), "listRules"), std::vector<std::string>{"Disk"});
    EXPECT_EQ(Text(Window(), "txtRuleName"), "");
    EXPECT_EQ(Text(Window(), "txtEventDesc"), "");
    EXPECT_FALSE(Check("chkApp")->isChecked());
    // A single file on the whole drive: Disk.DAT was rewritten in place, with no second file left
    // beside it.
    EXPECT_EQ(FilesOfHost().size(), 1u);
}

TEST_F(RuleEditor, ARuleShowsInTheEditorAndSavesBackUnchanged) {
    testsupport::WriteHostFile(RuleFile("Service.Stops"),
                               "[LogFile]\r\nSystem=1\r\nApplication=0\r\n[EventType]\r\nError=1\r\nWarning=x\r\n"
                               "[EventDetail]\r\nEventID=7036\r\nEventDesc=stopped\r\n");
    Open();
    EXPECT_EQ(Entries(Window(), "listRules"), std::vector<std::string>{"Service.Stops"});
    Check("chkWarning")->setChecked(true);  // a value that is no number leaves the box as it was
    Check("chkInfo")->setChecked(true);     // so does a missing key
    Select("Service.Stops");
    EXPECT_EQ(Text(Window(), "txtRuleName"), "Service.Stops");
    EXPECT_TRUE(Check("chkSys")->isChecked());
    EXPECT_FALSE(Check("chkApp")->isChecked());
    EXPECT_TRUE(Check("chkError")->isChecked());
    EXPECT_TRUE(Check("chkWarning")->isChecked());
    EXPECT_TRUE(Check("chkInfo")->isChecked());
    EXPECT_EQ(Text(Window(), "txtEventID"), "7036");
    // The file has no EventSource key, and the box shows an empty text.
    EXPECT_EQ(Text(Window(), "txtEventSource"), "");
    EXPECT_EQ(Text(Window(), "txtEventDesc"), "stopped");
    // Saving straight back writes the kept Warning box as "1", so the non-numeric "x" in the file
    // is replaced by the box's state.
    Click("cmdAddRule");
    EXPECT_EQ(RuleValue("Service.Stops", "EventDetail", "EventID"), "7036");
    EXPECT_EQ(RuleValue("Service.Stops", "EventType", "Warning"), "1");
    EXPECT_EQ(Entries(Window(), "listRules"), std::vector<std::string>{"Service.Stops"});
}

TEST_F(RuleEditor, ANameThatCannotBeAFileNameWritesNothing) {
    Open();
    // Each name is a relative path, a separator, a drive-relative name, a character that Windows
    // forbids in file names, a control character or dots only; every one must raise a message box.
    const char* names[] = {"..\\..\\..\\Users\\Public\\Desktop\\evil", "a/b", "C:evil", "star*", "what?",
                           "say \"hi\"", "<tag>", "pipe|name", "tab\tname", "line\r\nbreak", "...", "."};
    for (const char* name : names) {
        Box("txtRuleName")->setText(QString::fromUtf8(name));
        Box("txtEventID")->setText("4625");
        testsupport::StderrCapture capture;
        Click("cmdAddRule");
        EXPECT_NE(capture.Text().find("MsgBox"), std::string::npos) << name;
        // The editor keeps both the refused name and the event ID, so the user can correct the
        // name without retyping.
        EXPECT_EQ(Text(Window(), "txtRuleName"), name);
        EXPECT_EQ(Text(Window(), "txtEventID"), "4625");
    }
    // No file anywhere on the drive, so the name made of ".." segments did not write outside the
    // Rules folder either.
    EXPECT_TRUE(FilesOfHost().empty());
    EXPECT_TRUE(Entries(Window(), "listRules").empty());
}

TEST_F(RuleEditor, AnEmptyNameAsksForOne) {
    Open();
    Box("txtEventID")->setText("1");
    testsupport::StderrCapture capture;
    Click("cmdAddRule");
    // An empty name gets its own message, and the editor keeps the event ID that was already
    // typed.
    EXPECT_NE(capture.Text().find("You must assign a rule name!"), std::string::npos) << capture.Text();
    EXPECT_EQ(Text(Window(), "txtEventID"), "1");
    EXPECT_TRUE(FilesOfHost().empty());
}

TEST_F(RuleEditor, AReadOnlyRuleFileIsReportedAndKeepsTheEditor) {
    testsupport::WriteHostFile(RuleFile("Locked"), "[EventDetail]\r\nEventID=1\r\n");
    // Makes the file read-only through the platform layer; this path and RuleFile("Locked") must
    // name the same file.
    ASSERT_TRUE(win::SetFileAttributesA(kProgramFolder + "Rules\\Locked.DAT", win::FILE_ATTRIBUTE_READONLY));
    Open();
    Box("txtRuleName")->setText("Locked");
    Box("txtEventID")->setText("2");
    testsupport::StderrCapture capture;
    Click("cmdAddRule");
    // The failure report names the file, the old EventID 1 stays on disk, and the editor still
    // holds 2, so nothing typed is lost.
    EXPECT_NE(capture.Text().find("Locked.DAT"), std::string::npos) << capture.Text();
    EXPECT_EQ(RuleValue("Locked", "EventDetail", "EventID"), "1");
    EXPECT_EQ(Text(Window(), "txtEventID"), "2");
}

TEST_F(RuleEditor, DeleteRemovesTheSelectedEntrysFile) {
    testsupport::WriteHostFile(RuleFile("First"), "[EventDetail]\r\nEventID=1\r\n");
    testsupport::WriteHostFile(RuleFile("Second"), "[EventDetail]\r\nEventID=2\r\n");
    Open();
    Select("Second");
    Box("txtRuleName")->setText("First");  // edited after the click
    // Delete goes by the list's selection, not by the name box: Second is removed although the box
    // says First.
    Click("cmdDelRule");
    EXPECT_TRUE(fs::exists(RuleFile("First")));
    EXPECT_FALSE(fs::exists(RuleFile("Second")));
    EXPECT_EQ(Entries(Window(), "listRules"), std::vector<std::string>{"First"});
    EXPECT_EQ(Text(Window(), "txtRuleName"), "");
}

TEST_F(RuleEditor, AnEntryStaysUntilItsFileIsGone) {
    testsupport::WriteHostFile(RuleFile("Locked"), "[EventDetail]\r\nEventID=1\r\n");
    testsupport::WriteHostFile(RuleFile("Vanished"), "[EventDetail]\r\nEventID=2\r\n");
    ASSERT_TRUE(win::SetFileAttributesA(kProgramFolder + "Rules\\Locked.DAT", win::FILE_ATTRIBUTE_READONLY));
    Open();
    // The file vanishes after Open, so the entry is still listed; deleting it finds no file and
    // drops the entry anyway.
    fs::remove(RuleFile("Vanished"));
    Select("Vanished");
    Click("cmdDelRule");
    EXPECT_EQ(Entries(Window(), "listRules"), std::vector<std::string>{"Locked"});
    Select("Locked");
    testsupport::StderrCapture capture;
    Click("cmdDelRule");
    // A file that cannot be deleted is reported by name, and its entry stays in the list.
    EXPECT_NE(capture.Text().find("Locked.DAT"), std::string::npos) << capture.Text();
    EXPECT_TRUE(fs::exists(RuleFile("Locked")));
    EXPECT_EQ(Entries(Window(), "listRules"), std::vector<std::string>{"Locked"});
    // Nothing selected: the editor is only emptied.
    List("listRules")->clearSelection();
    Box("txtEventID")->setText("9");
    // With no entry selected, Delete empties the editor and touches neither the list nor any file.
    Click("cmdDelRule");
    EXPECT_EQ(Entries(Window(), "listRules"), std::vector<std::string>{"Locked"});
    EXPECT_EQ(Text(Window(), "txtEventID"), "");
}

// Moving through the list with the arrow keys takes the editor along, so
// Delete and Save act on the rule the user sees highlighted.
TEST_F(RuleEditor, TheArrowKeysTakeTheEditorToTheHighlightedRule) {
    testsupport::WriteHostFile(RuleFile("First"), "[EventDetail]\r\nEventID=1\r\n");
    testsupport::WriteHostFile(RuleFile("Second"), "[EventDetail]\r\nEventID=2\r\n");
    Open();
    ShowPanelOf(List("listRules"));
    ClickEntry("listRules", "First");
    EXPECT_EQ(Text(Window(), "txtRuleName"), "First");
    // Key_Down is sent straight to the list; the ASSERT confirms the list moved before the editor
    // is checked.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(List("listRules"), &down);
    ASSERT_EQ(List("listRules")->currentItem()->text(), "Second");
    EXPECT_EQ(Text(Window(), "txtRuleName"), "Second");
    EXPECT_EQ(Text(Window(), "txtEventID"), "2");
    Click("cmdDelRule");
    EXPECT_FALSE(fs::exists(RuleFile("Second")));
    EXPECT_TRUE(fs::exists(RuleFile("First")));
}

// A delete leaves no rule chosen: a second click on Delete, before another
// rule is picked, deletes nothing.
TEST_F(RuleEditor, ASecondDeleteWithoutANewChoiceDeletesNothing) {
    for (const char* name : {"First", "Second", "Third"})
        testsupport::WriteHostFile(RuleFile(name), "[EventDetail]\r\nEventID=1\r\n");
    Open();
    ClickEntry("listRules", "Second");
    EXPECT_EQ(Text(Window(), "txtRuleName"), "Second");
    Click("cmdDelRule");
    // Neither a selected nor a current item is left, so the next Delete has no rule to act on.
    EXPECT_TRUE(List("listRules")->selectedItems().isEmpty());
    EXPECT_EQ(List("listRules")->currentItem(), nullptr);
    Click("cmdDelRule");
    // The second click removed nothing: First and Third are still listed, and Third's file is
    // still there.
    EXPECT_EQ(Entries(Window(), "listRules"), (std::vector<std::string>{"First", "Third"}));
    EXPECT_TRUE(fs::exists(RuleFile("Third")));
    EXPECT_FALSE(fs::exists(RuleFile("Second")));
    // A fresh pick makes Delete work again.
    ClickEntry("listRules", "Third");
    EXPECT_EQ(Text(Window(), "txtRuleName"), "Third");
    Click("cmdDelRule");
    EXPECT_FALSE(fs::exists(RuleFile("Third")));
    EXPECT_TRUE(fs::exists(RuleFile("First")));
}

}  // namespace
}  // namespace configtest
