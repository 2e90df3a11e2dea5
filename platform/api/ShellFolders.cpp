/*
 * Provides the shell's folder calls. SHBrowseForFolderA shows a Qt directory dialog and returns an
 * ITEMIDLIST holding the chosen folder as a Windows path. SHGetPathFromIDListA copies that path
 * out, and CoTaskMemFree deletes the list, so a caller frees each list it got, once.
 * ShellExecuteExA hands every verb but "properties" to ShellExecuteA; for "properties" it asks the
 * desktop's file manager, over the D-Bus session bus, to show the item.
 */
#include "platform/api/ShellFolders.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileDialog>
#include <QUrl>

#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/api/FileApi.h"
#include "platform/api/MessageBox.h"
#include "platform/api/Shell.h"
#include "platform/host/WinPath.h"
#include "platform/host/Text.h"

namespace win {

// The whole item list is the chosen folder's Windows path. SHBrowseForFolderA allocates it with
// new, and CoTaskMemFree deletes it.
struct ITEMIDLIST {
    std::string windowsPath;
};

namespace {

constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

QString StartFolder() {
    const auto profile = platform::ToHostPath("C:\\");
    return profile ? QString::fromStdString(profile->string()) : QString();
}

// Returns false without a Qt application, without a connected session bus, or when no program owns
// the FileManager1 name. Returns true once the ShowItemProperties call is sent, not when anything
// has been shown. The call carries a list of one file URL and an empty startup id.
bool ShowPropertiesOverDBus(const std::filesystem::path& hostPath) {
    if (!QCoreApplication::instance()) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    if (!bus.interface()->isServiceRegistered(kFileManagerService).value()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath, kFileManagerService,
                                                       "ShowItemProperties");
    call << QStringList{QUrl::fromLocalFile(QString::fromStdString(hostPath.string())).toString()} << QString();
    return bus.send(call);
}

}  // namespace

PIDLIST_ABSOLUTE SHBrowseForFolderA(const BROWSEINFOA& info) {
    auto dialog = std::make_unique<QFileDialog>(info.owner, QString::fromStdString(info.lpszTitle), StartFolder());
    dialog->setObjectName("SHBrowseForFolder");
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    if (vb::Show(dialog.get(), vb::vbModal) != QDialog::Accepted) return nullptr;
    const QStringList picked = dialog->selectedFiles();
    if (picked.isEmpty()) return nullptr;
    // Only the first selection is used. The host path Qt returns is turned into a Windows path,
    // and the caller owns the new list.
    return new ITEMIDLIST{platform::ToWindowsPath(std::filesystem::path(picked.first().toStdString()))};
}

BOOL SHGetPathFromIDListA(PIDLIST_ABSOLUTE idList, char* path) {
    // The path and its NUL must fit in MAX_PATH characters. A path of MAX_PATH characters or more
    // fails and leaves the buffer untouched.
    if (!idList || !path || idList->windowsPath.size() >= MAX_PATH) return FALSE_;
    std::memcpy(path, idList->windowsPath.c_str(), idList->windowsPath.size() + 1);
    return TRUE_;
}

void CoTaskMemFree(PIDLIST_ABSOLUTE idList) { delete idList; }

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info) {
    if (!info) return FALSE_;
    if (platform::TextLower(info->lpVerb) != "properties") {
        info->hInstApp = ShellExecuteA(info->hwnd, info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory,
                                       info->nShow);
        // As with ShellExecuteA, a result above 32 counts as success.
        return info->hInstApp > 32 ? TRUE_ : FALSE_;
    }
    const auto host = platform::ToHostPath(info->lpFile);
    std::error_code ec;
    // A file with no host mapping, or one that does not exist there, reports SE_ERR_FNF. A file
    // system error also lands here, because exists then returns false.
    if (!host || !std::filesystem::exists(*host, ec)) {
        info->hInstApp = SE_ERR_FNF;
        return FALSE_;
    }
    const bool shown = ShowPropertiesOverDBus(*host);
    // 42 is just a value above 32, the range that callers and the check above treat as success.
    info->hInstApp = shown ? 42 : SE_ERR_NOASSOC;
    return shown ? TRUE_ : FALSE_;
}

}  // namespace win
