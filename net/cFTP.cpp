/*
 * Wraps an FTP session of the Windows internet API. OpenConnection opens a session and a
 * connection handle, and the simple calls pass straight through to it. The upload and download
 * methods move a file in fixed blocks, with a progress callback and message pumping between
 * blocks. Every failing call leaves text in lastErrorMessage_, taken from the API message table,
 * the server's reply, or a mapped local file error, so callers read one place whatever failed.
 * transfer_ holds the open remote file during a transfer and is zeroed after each close, so
 * CloseConnection and the destructor close only what is still open.
 */
#include "net/cFTP.h"

#include <algorithm>
#include <vector>

#include "platform/api/BinaryFile.h"
#include "platform/api/EventLoop.h"
#include "platform/api/FileApi.h"
#include "platform/api/RuntimeError.h"
#include "platform/api/Strings.h"
#include "platform/api/SystemMessages.h"

namespace {

constexpr const char* kAgent = "Orvik FTP Client";
constexpr win::DWORD kMessageLength = 2048;

std::string WithoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

// A file time as a date serial in local time; 0 when it cannot be converted.
double LocalDateOf(const win::FILETIME& fileTime) {
    // A zero time in the listing means the server gave none; it returns 0, the same as a failed
    // conversion.
    if (fileTime.dwLowDateTime == 0 && fileTime.dwHighDateTime == 0) return 0;
    win::FILETIME local{};
    if (!win::FileTimeToLocalFileTime(&fileTime, &local)) return 0;
    const auto ticks = (static_cast<std::uint64_t>(local.dwHighDateTime) << 32) | local.dwLowDateTime;
    constexpr double kTicksPerDay = 864000000000.0;
    constexpr double kDaysFrom1601To1899 = 109205.0;
    // FILETIME counts 100-ns ticks from 1601, 864000000000 per day. Subtracting the named day
    // count gives days from the 1899 base, with the time of day as the fraction: 109205.5 days of
    // ticks gives 0.5.
    return static_cast<double>(ticks) / kTicksPerDay - kDaysFrom1601To1899;
}

// Only the low 32 bits of the size are kept, read as a signed number.
std::int32_t LowSize(const win::WIN32_FIND_DATAA& data) { return static_cast<std::int32_t>(data.nFileSizeLow); }

// Local file errors carry runtime error numbers. These are mapped to Windows codes so their
// message reads like an API failure, and any number not listed becomes access denied.
win::DWORD WindowsErrorOf(const RuntimeError& error) {
    switch (error.Number()) {
        case 53: return win::ERROR_FILE_NOT_FOUND;
        case 61: return win::ERROR_DISK_FULL;
        case 76: return win::ERROR_PATH_NOT_FOUND;
        default: return win::ERROR_ACCESS_DENIED;
    }
}

}  // namespace

cFTP::~cFTP() { CloseConnection(); }

cDirList& cFTP::Directory() {
    if (!directory_) directory_ = std::make_unique<cDirList>();
    return *directory_;
}

void cFTP::ComposeErrorMessage(const std::string& operation) {
    // Read first, before the calls below can overwrite the last error.
    const win::DWORD code = win::GetLastError();
    std::vector<char> text(kMessageLength, '\0');
    // The message comes from the wininet module's table, which describes the internet error codes.
    const win::DWORD length = win::FormatMessageA(win::FORMAT_MESSAGE_FROM_HMODULE, win::GetModuleHandleA("wininet.dll"),
                                                  code, 0, text.data(), 256, nullptr);
    lastErrorMessage_ = operation + " error code: " + std::to_string(code) +
                        " Message: " + WithoutLineEnd(std::string(text.data(), length));
    lastErrorWasReply_ = false;
    // Only an extended error carries the server's reply. That reply then replaces the composed
    // text, and lastErrorWasReply_ marks it.
    if (code != win::ERROR_INTERNET_EXTENDED_ERROR) return;
    win::DWORD replyCode = 0;
    win::DWORD replyLength = kMessageLength;
    if (!win::InternetGetLastResponseInfoA(&replyCode, text.data(), &replyLength)) return;
    lastErrorMessage_ = WithoutLineEnd(std::string(text.data(), replyLength));
    lastErrorWasReply_ = true;
}

void cFTP::ComposeLocalErrorMessage(const std::string& operation, const RuntimeError& error) {
    const win::DWORD code = WindowsErrorOf(error);
    std::vector<char> text(kMessageLength, '\0');
    const win::DWORD length =
        win::FormatMessageA(win::FORMAT_MESSAGE_FROM_SYSTEM, 0, code, 0, text.data(), 256, nullptr);
    lastErrorMessage_ = operation + " error code: " + std::to_string(code) +
                        " Message: " + WithoutLineEnd(std::string(text.data(), length));
    lastErrorWasReply_ = false;
}

void cFTP::RaiseProgress(std::int32_t current, std::int32_t total) {
    if (FileTransferProgress) FileTransferProgress(current, total);
}

bool cFTP::OpenConnection(const std::string& sServer, const std::string& sUser, const std::string& sPassword) {
    // Closes any earlier connection first, so reconnecting does not leave handles open.
    CloseConnection();
    // When the machine cannot go online, returns false without setting a message.
    if (!win::InternetAutodial(win::INTERNET_AUTODIAL_FORCE_ONLINE, 0)) return false;
    session_ = win::InternetOpenA(kAgent, win::INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0);
    if (!session_) ComposeErrorMessage("InternetOpen");
    connection_ = win::InternetConnectA(session_, sServer, 0, sUser, sPassword, win::INTERNET_SERVICE_FTP,
                                        connectFlags_, 0);
    if (!connection_) {
        ComposeErrorMessage("InternetConnect");
        return false;
    }
    return true;
}

void cFTP::CloseConnection() {
    // Handles are closed from the innermost outwards and then zeroed, so a second call or the
    // destructor does nothing more.
    if (transfer_) win::InternetCloseHandle(transfer_);
    if (connection_) win::InternetCloseHandle(connection_);
    if (session_) win::InternetCloseHandle(session_);
    transfer_ = connection_ = session_ = 0;
}

bool cFTP::Succeeded(win::BOOL result, const char* operation) {
    if (result) return true;
    ComposeErrorMessage(operation);
    return false;
}


bool cFTP::SimpleFTPPutFile(const std::string& sLocal, const std::string& sRemote) {
    return Succeeded(win::FtpPutFileA(connection_, sLocal, sRemote, transferType_, 0), "SimpleFtpPutFile");
}

bool cFTP::SimpleFTPGetFile(const std::string& sLocal, const std::string& sRemote) {
    return Succeeded(win::FtpGetFileA(connection_, sRemote, sLocal, win::FALSE_, win::FILE_ATTRIBUTE_NORMAL,
                                            transferType_, 0),
                           "SimpleFtpGetFile");
}

bool cFTP::RenameFTPFile(const std::string& sExisting, const std::string& sNewName) {
    return Succeeded(win::FtpRenameFileA(connection_, sExisting, sNewName), "RenameFTPFile");
}

bool cFTP::CreateFTPDirectory(const std::string& sDirectory) {
    return Succeeded(win::FtpCreateDirectoryA(connection_, sDirectory), "CreateFTPDirectory");
}

bool cFTP::RemoveFTPDirectory(const std::string& sDirectory) {
    return Succeeded(win::FtpRemoveDirectoryA(connection_, sDirectory), "RemoveFTPDirectory");
}

bool cFTP::DeleteFTPFile(const std::string& sRemote) {
    return Succeeded(win::FtpDeleteFileA(connection_, sRemote), "DeleteFTPFile");
}

bool cFTP::SetFTPDirectory(const std::string& sDir) {
    return Succeeded(win::FtpSetCurrentDirectoryA(connection_, sDir), "FtpSetCurrentDirectory");
}

std::string cFTP::GetFTPDirectory() {
    std::vector<char> buffer(1024, '\0');
    win::DWORD length = static_cast<win::DWORD>(buffer.size());
    if (!win::FtpGetCurrentDirectoryA(connection_, buffer.data(), &length)) {
        ComposeErrorMessage("FtpGetCurrentDirectory");
        return "";
    }
    return std::string(buffer.data());
}

std::int32_t cFTP::GetFTPFileSize(const std::string& sFile) {
    std::string pattern = sFile;
    // The name is used as a search pattern, and each space becomes the single-character wildcard
    // "?".
    std::replace(pattern.begin(), pattern.end(), ' ', '?');
    win::WIN32_FIND_DATAA data{};
    const win::HINTERNET find = win::FtpFindFirstFileA(connection_, pattern, &data, 0, 0);
    // remoteFileMissing_ separates a missing file from other failures. Both return 0, as an empty
    // file does.
    remoteFileMissing_ = !find && win::GetLastError() == win::ERROR_NO_MORE_FILES;
    if (!find) {
        if (!remoteFileMissing_) ComposeErrorMessage("FtpFindFirstFile");
        return 0;
    }
    // Only the first match is used, and the search handle is closed at once.
    win::InternetCloseHandle(find);
    return LowSize(data);
}

cDirList& cFTP::GetDirectoryListing(const std::string& sFilter) {
    // Each call replaces the earlier listing, so a reference returned before no longer refers to a
    // live list.
    directory_ = std::make_unique<cDirList>();
    win::WIN32_FIND_DATAA data{};
    const win::HINTERNET find = win::FtpFindFirstFileA(connection_, sFilter, &data, 0, 0);
    if (!find) {
        // An empty folder is not an error: the list comes back empty, with no message.
        if (win::GetLastError() != win::ERROR_NO_MORE_FILES) ComposeErrorMessage("FtpFindFirstFile");
        return *directory_;
    }
    do {
        try {
            directory_->Add(static_cast<std::int32_t>(data.dwFileAttributes), LocalDateOf(data.ftCreationTime),
                            LocalDateOf(data.ftLastAccessTime), LocalDateOf(data.ftLastWriteTime), LowSize(data),
                            std::string(data.cFileName));
        } catch (const RuntimeError&) {
            // Names that differ only in letter case are one key: the first one stays.
        }
    } while (win::InternetFindNextFileA(find, &data));
    // The loop ends when InternetFindNextFileA fails. ERROR_NO_MORE_FILES is the normal end; any
    // other code leaves a message, but the entries read so far are kept.
    if (win::GetLastError() != win::ERROR_NO_MORE_FILES) ComposeErrorMessage("InternetFindNextFile");
    win::InternetCloseHandle(find);
    return *directory_;
}

bool cFTP::FTPUploadFile(std::string& sLocal, std::string& sRemote) {
    // Both paths are trimmed in place, so the caller sees the trimmed strings.
    sLocal = vb::Trim(sLocal);
    sRemote = vb::Trim(sRemote);
    if (sLocal.empty() || sRemote.empty()) return false;
    std::unique_ptr<vb::BinaryFile> local;
    try {
        local = std::make_unique<vb::BinaryFile>(sLocal, vb::BinaryFile::Mode::Read);
    } catch (const RuntimeError& error) {
        ComposeLocalErrorMessage("Open:PutFile", error);
        return false;
    }
    transfer_ = win::FtpOpenFileA(connection_, sRemote, win::GENERIC_WRITE, transferType_, 0);
    if (!transfer_) {
        ComposeErrorMessage("FtpOpenFile:PutFile");
        return false;
    }
    // The total is capped at INT32_MAX so it fits the 32-bit offsets and progress arguments.
    const auto total = static_cast<std::int32_t>(std::min<std::int64_t>(local->Length(), INT32_MAX));
    char block[kBlockSize];
    std::int32_t done = 0;
    // Reads count bytes at offset done and sends them. A short read sets ERROR_ACCESS_DENIED so
    // the message has a code, and on any failure the remote handle is closed and zeroed.
    auto sendBlock = [&](std::int32_t count, const char* operation) {
        const size_t read = local->ReadAt(done, block, static_cast<size_t>(count));
        win::DWORD written = 0;
        if (read == static_cast<size_t>(count) &&
            win::InternetWriteFile(transfer_, block, static_cast<win::DWORD>(count), &written))
            return true;
        if (read != static_cast<size_t>(count)) win::SetLastError(win::ERROR_ACCESS_DENIED);
        ComposeErrorMessage(operation);
        win::InternetCloseHandle(transfer_);
        transfer_ = 0;
        return false;
    };
    // With a block size of 100 and a total of 250, two full blocks go out here, reporting 100 and
    // 200, and the remaining 50 go in the call below.
    for (std::int32_t block255 = 0; block255 < total / kBlockSize; ++block255) {
        if (!sendBlock(kBlockSize, "InternetWriteFile")) return false;
        vb::DoEvents();
        done += kBlockSize;
        RaiseProgress(done, total);
    }
    if (total % kBlockSize != 0 && !sendBlock(total % kBlockSize, "InternetWriteFile2")) return false;
    local->Close();
    RaiseProgress(total, total);
    // Closing the remote file completes the upload, so a failed close counts as a failed transfer.
    const bool confirmed = win::InternetCloseHandle(transfer_) != 0;
    transfer_ = 0;
    if (!confirmed) ComposeErrorMessage("InternetCloseHandle:PutFile");
    return confirmed;
}

bool cFTP::FTPDownloadFile(std::string& sLocal, std::string& sRemote) {
    // Reset so that, after a false return, the flag tells only whether this call found the file
    // missing.
    remoteFileMissing_ = false;
    sLocal = vb::Trim(sLocal);
    sRemote = vb::Trim(sRemote);
    if (sLocal.empty() || sRemote.empty()) return false;
    const std::int32_t size = GetFTPFileSize(sRemote);
    // Missing, unlistable and empty remote files all return false before anything is opened or
    // created.
    if (size <= 0) return false;
    transfer_ = win::FtpOpenFileA(connection_, sRemote, win::GENERIC_READ, transferType_, 0);
    if (!transfer_) {
        ComposeErrorMessage("FtpOpenFile:GetFile");
        return false;
    }
    std::unique_ptr<vb::BinaryFile> local;
    // Releases the local file before deleting it, so a partial download does not remain on disk.
    auto fail = [&] {
        local.reset();
        win::InternetCloseHandle(transfer_);
        transfer_ = 0;
        win::DeleteFileA(sLocal);
        return false;
    };
    try {
        local = std::make_unique<vb::BinaryFile>(sLocal, vb::BinaryFile::Mode::Write);
    } catch (const RuntimeError& error) {
        ComposeLocalErrorMessage("Open:GetFile", error);
        // The local file was not created, so nothing is deleted here.
        win::InternetCloseHandle(transfer_);
        transfer_ = 0;
        return false;
    }
    char block[kBlockSize];
    // A block the server ends early is a cut transfer, not the end of the file.
    auto receiveBlock = [&](std::int32_t count, bool wholeBlockExpected, const char* operation) -> std::int32_t {
        win::DWORD read = 0;
        if (!win::InternetReadFile(transfer_, block, static_cast<win::DWORD>(count), &read)) {
            ComposeErrorMessage(operation);
            return -1;
        }
        // Whole blocks are expected up to the size from the listing; fewer bytes mean the transfer
        // was cut, and this is reported as a connection abort.
        if (wholeBlockExpected && read != static_cast<win::DWORD>(count)) {
            win::SetLastError(win::ERROR_INTERNET_CONNECTION_ABORTED);
            ComposeErrorMessage(operation);
            return -1;
        }
        try {
            local->Write(block, read);
        } catch (const RuntimeError& error) {
            ComposeLocalErrorMessage("Put:GetFile", error);
            return -1;
        }
        return static_cast<std::int32_t>(read);
    };
    std::int32_t done = 0;
    // Blocks are counted as in the upload: size / kBlockSize full blocks, then the remainder.
    for (std::int32_t block255 = 0; block255 < size / kBlockSize; ++block255) {
        if (receiveBlock(kBlockSize, true, "InternetReadFile") < 0) return fail();
        vb::DoEvents();
        done += kBlockSize;
        RaiseProgress(done, size);
    }
    if (size % kBlockSize != 0 && receiveBlock(size % kBlockSize, true, "InternetReadFile2") < 0) return fail();
    // Read on to the end, which the server confirms (a file grown since the listing comes whole).
    for (;;) {
        // Reads until a read returns 0 bytes, the end of the file, and writes whatever more
        // arrives.
        const std::int32_t read = receiveBlock(kBlockSize, false, "InternetReadFile2");
        if (read < 0) return fail();
        if (read == 0) break;
    }
    try {
        // Close may throw; the partial file is then deleted through fail.
        local->Close();
    } catch (const RuntimeError& error) {
        ComposeLocalErrorMessage("Close:GetFile", error);
        return fail();
    }
    local.reset();
    // Progress reports the listed size, even when more bytes arrived after it.
    RaiseProgress(size, size);
    win::InternetCloseHandle(transfer_);
    transfer_ = 0;
    return true;
}
