// The eight panels of the configuration window and their controls, with the
// captions, initial texts and states the window starts with.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QValidator>
#include <QVBoxLayout>
#include <limits>
#include <tuple>

#include "ConfigWindow.h"
#include "FormControls.h"

namespace {

// Longest value a settings key reads back whole, and longest password whose
// scrambled form still does.
constexpr int kTextLimit = 254;
constexpr int kPasswordLimit = 199;
// A list entry has no settings key behind it: its box takes a pasted text whole.
constexpr int kWholeText = std::numeric_limits<int>::max();

// Keeps a text within the bytes the settings file reads back.
class StoredLengthValidator : public QValidator {
public:
    // Counts UTF-8 bytes, not characters: under a 254 byte limit, text made of two-byte characters
    // such as é stops at 127 of them. Returning Invalid rather than Intermediate makes the line
    // edit refuse outright any edit that would cross the limit. The cursor position argument is
    // unused.
    StoredLengthValidator(int bytes, QObject* parent) : QValidator(parent), bytes_(bytes) {}
    State validate(QString& input, int&) const override {
        return input.toUtf8().size() <= bytes_ ? Acceptable : Invalid;
    }

private:
    int bytes_;
};

// A click toggles between checked and unchecked, also from the grayed state
// that only a loaded value gives.
class CheckBox : public QCheckBox {
public:
    CheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {}

protected:
    // Qt's tristate cycle would step from unchecked to grayed. Here a click never gives the grayed
    // state: grayed or unchecked turns to checked, and checked turns to unchecked.
    void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};

// setMaxLength counts characters and the validator counts bytes. Both apply, so the tighter of the
// two wins. For kWholeText no validator is made, and a maximum int length leaves the box
// effectively unlimited. The validator is parented to the box and is destroyed with it.
void LimitText(QLineEdit* box, int limit) {
    box->setMaxLength(limit);
    if (limit != kWholeText) box->setValidator(new StoredLengthValidator(limit, box));
}

void Mask(QLineEdit* box) {
    box->setEchoMode(QLineEdit::Password);
    // The style sheet property sets the masking character by its character code, so the mask does
    // not depend on the style's default character.
    box->setStyleSheet("lineedit-password-character: 42");
}

// A label with an empty object name, used for the panels' fixed texts. The builders below mostly
// ignore the returned pointer.
QLabel* Text(QBoxLayout* layout, QWidget* owner, const char* text) {
    return FormControls::AddLabel(layout, owner, "", text, true);
}

// Sets the starting text, then limits the box to kTextLimit bytes unless the caller gives another
// limit. List entry boxes pass kWholeText.
QLineEdit* Box(QBoxLayout* layout, QWidget* owner, const char* name, const char* initial = "",
               int limit = kTextLimit) {
    QLineEdit* box = FormControls::AddTextBox(layout, owner, name);
    box->setText(QString::fromUtf8(initial));
    LimitText(box, limit);
    return box;
}

// Capped at kPasswordLimit instead of kTextLimit, then masked.
QLineEdit* PasswordBox(QBoxLayout* layout, QWidget* owner, const char* name) {
    QLineEdit* box = Box(layout, owner, name, "", kPasswordLimit);
    Mask(box);
    return box;
}

// A labelled text box on one row.
QLineEdit* LabelledBox(QBoxLayout* layout, QWidget* owner, const char* label, const char* name,
                       const char* initial = "") {
    // The row is created without a parent and is owned by the layout it is added to.
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    FormControls::AddLabel(row, owner, "", label);
    return Box(row, owner, name, initial);
}

// Uses the CheckBox subclass above, so a grayed state set by a loaded value ends at the first
// click. The object name is read as Latin-1 and the caption as UTF-8.
QCheckBox* Check(QBoxLayout* layout, QWidget* owner, const char* name, const char* caption) {
    auto* box = new CheckBox(QString::fromUtf8(caption), owner);
    box->setObjectName(QString::fromLatin1(name));
    layout->addWidget(box);
    return box;
}

QComboBox* Combo(QBoxLayout* layout, QWidget* owner, const char* name, const char* initial) {
    auto* combo = new QComboBox(owner);
    combo->setObjectName(QString::fromLatin1(name));
    // Editable with NoInsert: Enter leaves the typed text in the edit field without adding it as
    // an item. The combo's line edit gets the same byte limit as a text box.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    LimitText(combo->lineEdit(), kTextLimit);
    combo->setEditText(QString::fromUtf8(initial));
    layout->addWidget(combo);
    return combo;
}

QListWidget* List(QBoxLayout* layout, QWidget* owner, const char* name) {
    auto* list = new QListWidget(owner);
    list->setObjectName(QString::fromLatin1(name));
    // Single selection, so a Remove handler has at most one selected entry to deal with.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(list);
    return list;
}

// Qt makes radio buttons with the same parent widget auto-exclusive. Options built on one panel
// therefore form one group even when they sit in different columns, as the three exclusion options
// do.
QRadioButton* Option(QBoxLayout* layout, QWidget* owner, const char* name, const char* caption) {
    auto* option = new QRadioButton(QString::fromUtf8(caption), owner);
    option->setObjectName(QString::fromLatin1(name));
    layout->addWidget(option);
    return option;
}

// Row and Column create parentless layouts; addLayout makes the outer layout own them.
QHBoxLayout* Row(QBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    return row;
}

QVBoxLayout* Column(QBoxLayout* layout) {
    auto* column = new QVBoxLayout;
    layout->addLayout(column);
    return column;
}

// The cast holds for panels made by NewPanel, which gives each one a QVBoxLayout.
QVBoxLayout* LayoutOf(QWidget* panel) { return static_cast<QVBoxLayout*>(panel->layout()); }

}  // namespace

// Connects a click to a ConfigWindow member function. The member pointer is copied into the lambda
// and called on window. Passing window as the connection's context ends the connection when the
// window is destroyed.
template <typename Handler>
static QPushButton* Button(QBoxLayout* layout, ConfigWindow* window, QWidget* owner, const char* name,
                           const char* caption, Handler handler) {
    auto* button = new QPushButton(QString::fromUtf8(caption), owner);
    button->setObjectName(QString::fromLatin1(name));
    layout->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, window, [window, handler] { (window->*handler)(); });
    return button;
}

namespace {

// Object names for the four controls of one entry row and its list, plus the combo box's starting
// text.
struct ComboListNames {
    const char* combo;
    const char* initial;
    const char* add;
    const char* remove;
    const char* list;
};

// The combo box, "Add", "Remove" and the list.
using ComboList = std::tuple<QComboBox*, QPushButton*, QPushButton*, QListWidget*>;

// An entry row (editable combo box, "Add", "Remove") above the list it edits.
ComboList AddComboList(QBoxLayout* column, ConfigWindow* window, QWidget* owner, const ComboListNames& names,
                       void (ConfigWindow::*add)(), void (ConfigWindow::*remove)()) {
    // The entry row is added to the column before the list, so it sits above it. The tuple's order
    // matches the std::tie calls in BuildHeartbeatAdvPanel.
    QHBoxLayout* entry = Row(column);
    QComboBox* combo = Combo(entry, owner, names.combo, names.initial);
    QPushButton* addButton = Button(entry, window, owner, names.add, "Add", add);
    QPushButton* removeButton = Button(entry, window, owner, names.remove, "Remove", remove);
    return {combo, addButton, removeButton, List(column, owner, names.list)};
}

}  // namespace

QWidget* ConfigWindow::NewPanel(const char* name) {
    // The panel is parented to the widget that holds panelStack_. It is added at row 0, column 0,
    // like every other panel, so all panels occupy the same place.
    auto* panel = new QWidget(panelStack_->parentWidget());
    panel->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(panel);
    // AlignTop keeps the controls packed at the top when the panel is taller than its contents, as
    // happens when a larger panel sets the window's size.
    layout->setAlignment(Qt::AlignTop);
    // A hidden panel keeps its room, so the window's minimum size holds the
    // largest panel whole, whichever is shown.
    QSizePolicy policy = panel->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    panel->setSizePolicy(policy);
    panelStack_->addWidget(panel, 0, 0);
    return panel;
}

// Each builder adds one panel through NewPanel, which dereferences panelStack_, so panelStack_
// must exist before this runs. Panels are added to it in the order listed.
void ConfigWindow::BuildPanels() {
    BuildGeneralPanel();
    BuildEmailPanel();
    BuildRulesPanel();
    BuildExclusionsPanel();
    BuildHeartbeatPanel();
    BuildHeartbeatAdvPanel();
    BuildRulesLocPanel();
    BuildAutoUpdatePanel();
}

void ConfigWindow::BuildGeneralPanel() {
    // The panel is kept in picGeneral, and p parents every control below.
    QWidget* p = picGeneral = NewPanel("picGeneral");
    QVBoxLayout* l = LayoutOf(p);
    Text(l, p, "Identifier:  (e.g. My Home PC)  Leave blank if you are checking the box below.");
    txtIdentifier = Box(l, p, "txtIdentifier");
    chkClientPrompt = Check(l, p, "chkClientPrompt",
                            "Prompt for Client Name and Phone after installation, to use instead of the Identifier above.");
    chkShowTrayIcon = Check(l, p, "chkShowTrayIcon",
                            "Show Tray Icon (uncheck to run the monitor without a tray icon and without balloon alerts)");
    chkShowTaskBar = Check(l, p, "chkShowTaskBar", "Show Tray Icon Notifications");
    chkSendEmail = Check(l, p, "chkSendEmail", "Send Email Notifications");
    chkPassword = Check(l, p, "chkPassword", "Password Protect Configuration");
    QHBoxLayout* row = Row(l);
    txtPassword = PasswordBox(row, p, "txtPassword");
    Command3 = Button(row, this, p, "Command3", "Show Password", &ConfigWindow::Command3_Click);
    Text(l, p,
         "Your password is visible here, but will be encrypted inside the INI file and protected by astericks "
         "during attempts to enter it.");
    // The stretch pushes lblVer, which starts as "---", to the bottom of the panel.
    l->addStretch();
    lblVer = FormControls::AddLabel(l, p, "lblVer", "---");
    // Starting state: the tray icon, tray notification and email boxes are checked. Client prompt
    // and password protection start unchecked.
    for (QCheckBox* box : {chkShowTrayIcon, chkShowTaskBar, chkSendEmail}) box->setChecked(true);
}

void ConfigWindow::BuildEmailPanel() {
    QWidget* p = picEmail = NewPanel("picEmail");
    QVBoxLayout* l = LayoutOf(p);
    QHBoxLayout* server = Row(l);
    QVBoxLayout* serverColumn = Column(server);
    Text(serverColumn, p, "SMTP Server");
    txtSMTPServer = Box(serverColumn, p, "txtSMTPServer");
    txtSMTPServer->setToolTip("You can use any valid SMTP server.");
    QVBoxLayout* portColumn = Column(server);
    Text(portColumn, p, "SMTP Port");
    // No items are added here, and the starting text is empty.
    comboSMTPPort = Combo(portColumn, p, "comboSMTPPort", "");
    Text(l, p, "SMTP Username");
    txtSMTPUserName = Box(l, p, "txtSMTPUserName");
    txtSMTPUserName->setToolTip("Typically your full email address.");
    Text(l, p, "SMTP Password");
    txtSMTPPassword = PasswordBox(l, p, "txtSMTPPassword");
    Text(l, p, "Your email password will be encrypted.");
    Text(l, p, "Default From Email Address (must be valid)");
    txtFromEmail = Box(l, p, "txtFromEmail");
    txtFromEmail->setToolTip(
        "This can be the full smtp email address, or a different email address you specify.");
    Text(l, p, "Default To Email Address(es)  Separate multiple email addresses with a comma and space.");
    txtToEmail = Box(l, p, "txtToEmail");
    txtToEmail->setToolTip(
        "The default email address you wish to send email to.  Normally, this is your email address at work, "
        "at least it is for me.");
    QHBoxLayout* options = Row(l);
    chkSMTPAuth = Check(options, p, "chkSMTPAuth", "Authenticate");
    chkUseSSL = Check(options, p, "chkUseSSL", "Use SSL");
    // Its handler saves the settings before sending, so the test mail uses what these boxes hold.
    cmdTestEmail = Button(options, this, p, "cmdTestEmail", "SEND TEST EMAIL", &ConfigWindow::cmdTestEmail_Click);
    Text(l, p, "I need an SMTP account to communicate via email.");
    Text(l, p, "Suggestion:");
    Text(l, p,
         "Set up a new account at a public mail provider just for these alerts, so that your own mailbox "
         "stays private.");
    Text(l, p,
         "A typical public mail provider: its SMTP server, your full email address as the user name, "
         "Authenticate checked, port 465 and Use SSL checked.");
}

void ConfigWindow::BuildRulesPanel() {
    QWidget* p = picRules = NewPanel("picRules");
    // Two columns side by side: the rule editor on the left and the rules list on the right.
    QHBoxLayout* columns = Row(LayoutOf(p));
    QVBoxLayout* editor = Column(columns);
    txtRuleName = LabelledBox(editor, p, "Rule Name:", "txtRuleName");
    Text(editor, p, "Monitor Logs:");
    QHBoxLayout* logs = Row(editor);
    chkApp = Check(logs, p, "chkApp", "Application");
    chkSec = Check(logs, p, "chkSec", "Security");
    chkSys = Check(logs, p, "chkSys", "System");
    Text(editor, p, "Event Type:");
    QHBoxLayout* types = Row(editor);
    chkInfo = Check(types, p, "chkInfo", "Information");
    chkWarning = Check(types, p, "chkWarning", "Warning");
    chkError = Check(types, p, "chkError", "Error");
    QHBoxLayout* audits = Row(editor);
    chkSuccess = Check(audits, p, "chkSuccess", "Success Audit");
    chkFailure = Check(audits, p, "chkFailure", "Failure Audit");
    // Event ID and Event Source are labelled boxes on their own rows. The description keyword
    // boxes have their labels above them.
    txtEventID = LabelledBox(editor, p, "Event ID:", "txtEventID");
    txtEventSource = LabelledBox(editor, p, "Event Source:", "txtEventSource");
    Text(editor, p, "Keyword or Phrase in Event Description:");
    txtEventDesc = Box(editor, p, "txtEventDesc");
    Text(editor, p, "EXCLUDE Events with Keyword or Phrase in Event Description:");
    txtEventDescEx = Box(editor, p, "txtEventDescEx");
    QHBoxLayout* buttons = Row(editor);
    cmdAddRule = Button(buttons, this, p, "cmdAddRule", "Save Rule", &ConfigWindow::cmdAddRule_Click);
    cmdDelRule = Button(buttons, this, p, "cmdDelRule", "Delete Selected Rule", &ConfigWindow::cmdDelRule_Click);
    editor->addStretch();
    QVBoxLayout* rules = Column(columns);
    Text(rules, p, "Rules List");
    listRules = List(rules, p, "listRules");
    // A list box's Click comes with every change of its entry, by mouse or by keys.
    connect(listRules, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        // currentItemChanged also fires with a null item, for example when the list is cleared.
        // The click handler therefore runs only while an entry is current.
        if (current) listRules_Click();
    });
}

void ConfigWindow::BuildExclusionsPanel() {
    QWidget* p = picExclusions = NewPanel("picExclusions");
    QVBoxLayout* l = LayoutOf(p);
    Text(l, p,
         "Use this page to define global exclusion rules.  Any event matching an item defined in these lists "
         "will not trigger an event alert, even if triggered by a rule in your rule set.  Be sure to choose the "
         "Event ID, Event Source, or Keyword or Phrase in the Event Description before using the Add or Remove "
         "Selected buttons!");
    Text(l, p, "Type an Event ID, Source, or Description:");
    QHBoxLayout* entry = Row(l);
    // kWholeText here, since what is typed is added to a list.
    txtAddEx = Box(entry, p, "txtAddEx", "", kWholeText);
    cmdAddEx = Button(entry, this, p, "cmdAddEx", "Add", &ConfigWindow::cmdAddEx_Click);
    cmdRemEx = Button(entry, this, p, "cmdRemEx", "Remove Selected", &ConfigWindow::cmdRemEx_Click);
    QHBoxLayout* lists = Row(l);
    QVBoxLayout* ids = Column(lists);
    // The three options choose which list Add and Remove Selected act on. Because all three are
    // parented to p, they are exclusive.
    optEventIDEx = Option(ids, p, "optEventIDEx", "Event ID");
    listEventIDEx = List(ids, p, "listEventIDEx");
    QVBoxLayout* sources = Column(lists);
    optEventSourceEx = Option(sources, p, "optEventSourceEx", "Event Source");
    listEventSourceEx = List(sources, p, "listEventSourceEx");
    QVBoxLayout* descriptions = Column(lists);
    optEventDescEx = Option(descriptions, p, "optEventDescEx", "Keyword or Phrase in Event Description");
    listEventDescEx = List(descriptions, p, "listEventDescEx");
}

void ConfigWindow::BuildHeartbeatPanel() {
    QWidget* p = picHeartbeat = NewPanel("picHeartbeat");
    QVBoxLayout* l = LayoutOf(p);
    Text(l, p,
         "Here you can schedule a 'heartbeat' email just to let you know the system is up and running, and that "
         "the Quarnel service is loaded and working properly.");
    Text(l, p,
         "The heartbeat email will also inform you of the current system uptime and the available free space on "
         "the operating system partition.");
    QHBoxLayout* time = Row(l);
    FormControls::AddLabel(time, p, "", "Specify Time (hh:mm:ss)");
    // Starts at 10:00:00, apart from the 09:00:00 rules download and the 08:00:00 update times the
    // other panels start with, as the texts below advise.
    txtHeartbeatTime = Box(time, p, "txtHeartbeatTime", "10:00:00");
    FormControls::AddLabel(time, p, "", "Must be 24 hour format!");
    // Its handler makes a daily task from txtHeartbeatTime and refuses only an empty time, not a
    // badly formatted one.
    Command2 = Button(time, this, p, "Command2", "Create Schedule Now", &ConfigWindow::Command2_Click);
    Text(l, p,
         "By default the task will be created to run DAILY, however you may modify the task once created to suit "
         "your needs.");
    Text(l, p,
         "Be sure to specify a TIME different than that of other scheduled events such as a rule set update or "
         "automatic application update.");
    chkInstallHeartbeat = Check(l, p, "chkInstallHeartbeat", "Automatically create this scheduled task after install.");
    Text(l, p, "Additional Options:");
    chkHBGetNewApps = Check(l, p, "chkHBGetNewApps", "Report newly installed applications since last heartbeat.");
    chkHeartbeatSvcAutoCheck = Check(l, p, "chkHeartbeatSvcAutoCheck",
                                     "Report all services configured to automatically start, which are currently "
                                     "not running.");
}

void ConfigWindow::BuildHeartbeatAdvPanel() {
    QWidget* p = picHeartbeatAdv = NewPanel("picHeartbeatAdv");
    QVBoxLayout* l = LayoutOf(p);
    QHBoxLayout* top = Row(l);
    QVBoxLayout* drives = Column(top);
    Text(drives, p, "Free Space check list:");
    // std::tie spreads the returned tuple into the four members. The drive combo starts with D:.
    std::tie(comboDrvList, cmdAddDrives, cmdRemDrives, listHeartbeatDrives) =
        AddComboList(drives, this, p, {"comboDrvList", "D:", "cmdAddDrives", "cmdRemDrives", "listHeartbeatDrives"},
                     &ConfigWindow::cmdAddDrives_Click, &ConfigWindow::cmdRemDrives_Click);
    Text(drives, p, "Note:  the OS Partition is automatically checked during the heartbeat.");
    QVBoxLayout* services = Column(top);
    Text(services, p, "Services to check during heartbeat:");
    Text(services, p, "Type or select a service:");
    // Same layout for services, with an empty starting text.
    std::tie(comboSvcsList, cmdAddSvc, cmdRemSvc, listHeartbeatSvcs) =
        AddComboList(services, this, p, {"comboSvcsList", "", "cmdAddSvc", "cmdRemSvc", "listHeartbeatSvcs"},
                     &ConfigWindow::cmdAddSvc_Click, &ConfigWindow::cmdRemSvc_Click);
    Text(l, p, "SNMP devices to check during heartbeat:");
    QHBoxLayout* snmp = Row(l);
    QVBoxLayout* host = Column(snmp);
    Text(host, p, "IP Address or Hostname:");
    // The SNMP boxes use kWholeText, like the other list entry boxes, and start with the texts
    // given.
    txtSNMPHost = Box(host, p, "txtSNMPHost", "", kWholeText);
    QVBoxLayout* community = Column(snmp);
    Text(community, p, "Community:");
    txtSNMPComm = Box(community, p, "txtSNMPComm", "public", kWholeText);
    QVBoxLayout* oid = Column(snmp);
    Text(oid, p, "OID:");
    txtSNMPOID = Box(oid, p, "txtSNMPOID", "1.3.6.1.2.1.25.1.1.0", kWholeText);
    QVBoxLayout* buttons = Column(snmp);
    cmdAddSNMP = Button(buttons, this, p, "cmdAddSNMP", "Add", &ConfigWindow::cmdAddSNMP_Click);
    cmdRemSNMP = Button(buttons, this, p, "cmdRemSNMP", "Remove", &ConfigWindow::cmdRemSNMP_Click);
    // The SNMP devices need several columns, so a QTreeWidget serves as a flat list with no root
    // decoration and one selection at a time. Its columns are not set here.
    lvHeartbeatSNMP = new QTreeWidget(p);
    lvHeartbeatSNMP->setObjectName("lvHeartbeatSNMP");
    lvHeartbeatSNMP->setRootIsDecorated(false);
    lvHeartbeatSNMP->setSelectionMode(QAbstractItemView::SingleSelection);
    l->addWidget(lvHeartbeatSNMP);
}

void ConfigWindow::BuildRulesLocPanel() {
    QWidget* p = picRulesLoc = NewPanel("picRulesLoc");
    QVBoxLayout* l = LayoutOf(p);
    Text(l, p, "Quarnel can be scheduled to download new rule sets and config INI from one of four different profiles.");
    Text(l, p, "Profile 0 - Web location to download new rules when scheduled:");
    // Profiles 0 to 3 each have a web location box. Profile 0's box has no number in its name.
    txtRulesLoc = Box(l, p, "txtRulesLoc");
    Text(l, p, "Profile 1 - Web location to download new rules when scheduled:");
    txtRulesLoc1 = Box(l, p, "txtRulesLoc1");
    Text(l, p, "Profile 2 - Web location to download new rules when scheduled:");
    txtRulesLoc2 = Box(l, p, "txtRulesLoc2");
    Text(l, p, "Profile 3 - Web location to download new rules when scheduled:");
    txtRulesLoc3 = Box(l, p, "txtRulesLoc3");
    QHBoxLayout* profile = Row(l);
    FormControls::AddLabel(profile, p, "", "Profile #");
    // Starts at "0" with no items. cmdSchedule_Click and cmdDownloadRulesNow_Click read its text,
    // which must pass IsRulesProfile before either acts.
    ComboProfiles = Combo(profile, p, "ComboProfiles", "0");
    cmdDownloadRulesNow = Button(profile, this, p, "cmdDownloadRulesNow", "Download Now",
                                 &ConfigWindow::cmdDownloadRulesNow_Click);
    profile->addStretch();
    Text(l, p, "Schedule a daily rule set download here.");
    QHBoxLayout* time = Row(l);
    FormControls::AddLabel(time, p, "", "Specify Time (hh:mm:ss)");
    // Starts at 09:00:00 and sets the time of the daily rules download task that cmdSchedule_Click
    // creates.
    txtSchTime = Box(time, p, "txtSchTime", "09:00:00");
    FormControls::AddLabel(time, p, "", "Must be 24 hour format!");
    cmdSchedule = Button(time, this, p, "cmdSchedule", "Create Schedule", &ConfigWindow::cmdSchedule_Click);
    chkInstallProfileTask = Check(l, p, "chkInstallProfileTask", "Automatically create this scheduled task after install.");
    chkUpdateConfig = Check(l, p, "chkUpdateConfig",
                            "Download your latest configuration/rules from Nimbrel.  (Requires Nimbrel subscription.)");
    chkCloudUpdateAfterInstall = Check(l, p, "chkCloudUpdateAfterInstall", "Update from Nimbrel after install");
    QHBoxLayout* cloud = Row(l);
    FormControls::AddLabel(cloud, p, "", "Nimbrel Username:");
    txtCloudUser = Box(cloud, p, "txtCloudUser");
    FormControls::AddLabel(cloud, p, "", "Nimbrel Password:");
    // The cloud password box gets the shorter password limit and the mask.
    txtCloudPass = PasswordBox(cloud, p, "txtCloudPass");
    QHBoxLayout* cloudButtons = Row(l);
    // Download Now fetches from the cloud through Command4_Click. Save and Upload saves, archives
    // and uploads through Command5_Click.
    Command4 = Button(cloudButtons, this, p, "Command4", "Download Now", &ConfigWindow::Command4_Click);
    Command5 = Button(cloudButtons, this, p, "Command5", "Save and Upload", &ConfigWindow::Command5_Click);
    cloudButtons->addStretch();
}

void ConfigWindow::BuildAutoUpdatePanel() {
    QWidget* p = picAutoUpdate = NewPanel("picAutoUpdate");
    QVBoxLayout* l = LayoutOf(p);
    Text(l, p, "Quarnel can keep itself up to date: it downloads and installs new versions from the Quarnel web site.");
    QHBoxLayout* time = Row(l);
    FormControls::AddLabel(time, p, "", "Specify Time (hh:mm:ss)");
    // Starts at 08:00:00 and sets the time of the weekly task that Command1_Click creates.
    txtUpdateTime = Box(time, p, "txtUpdateTime", "08:00:00");
    FormControls::AddLabel(time, p, "", "Must be 24 hour format!");
    Command1 = Button(time, this, p, "Command1", "Create Schedule Now", &ConfigWindow::Command1_Click);
    chkInstallUpdateTask = Check(l, p, "chkInstallUpdateTask", "Automatically Install this Scheduled Task");
    Text(l, p,
         "By default the schedule will be created to run weekly on Monday, but once created you may alter the "
         "scheduled task to suit your needs.");
    Text(l, p,
         "Be sure that the scheduled TIME does not occur at the same time as any other scheduled tasks such as a "
         "scheduled rule set update or heartbeat.");
}
