/*
 * Emulates the Windows ANSI registry calls over a database store. Each call locks one process-wide
 * Store and gets its connection through Database, which reopens the connection when the host
 * folder changes or after fork. It then resolves the handle to an OpenKey and runs its body; a
 * thrown StoreError or store fault becomes a Windows result code. Predefined handles are resolved
 * from their root on every call, while opened keys sit in the Store's handle map with the rights
 * granted at open. Under HKEY_LOCAL_MACHINE, keys the machine supplies are shown read-only where
 * the store has none, and their subkeys are listed after the store's own. Each kernel transaction
 * holds a second connection with a long transaction, and keys opened in one send their later calls
 * to it until commit, rollback or close.
 */
#include "platform/api/Registry.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "platform/host/HostFolder.h"
#include "platform/host/MachineKeys.h"
#include "platform/host/RegistryStore.h"
#include "platform/host/WinPath.h"
#include "platform/host/Text.h"

namespace platform {
namespace {

using win::DWORD;
using win::HKEY;
using win::LONG;
using win::REGSAM;
using Bytes = std::vector<std::uint8_t>;

// Marks an OpenKey with no store row: either a fresh OpenKey or a key the machine supplies.
constexpr std::int64_t kNoKey = -1;
// Longest name SplitPath accepts for one path element; a longer one throws
// ERROR_INVALID_PARAMETER.
constexpr std::size_t kMaxKeyNameLength = 255;
// Longest value name ValueName accepts, counted in characters without the terminating NUL.
constexpr std::size_t kMaxValueNameLength = 16383;
// Returned when a data buffer comes without the pointer that gives its length.
constexpr DWORD ERROR_NOACCESS = 998;
// Lets the access checks turn the generic read, write, execute and all rights into key rights.
const GenericMapping kKeyMapping{win::KEY_READ, win::KEY_WRITE, win::KEY_EXECUTE, win::KEY_ALL_ACCESS};

// A failed store call carries the Windows result it turns into.
struct StoreError {
    // Guarded returns this as the call's result when the error is thrown.
    LONG code;
};

// Maps each listed store fault to its Windows result; IoFailed, and any value the switch does not
// list, ends in ERROR_REGISTRY_IO_FAILED.
LONG ResultOf(const RegistryStoreError& error) {
    switch (error.fault) {
        case RegistryStoreError::Fault::CannotOpen: return static_cast<LONG>(win::ERROR_CANTOPEN);
        case RegistryStoreError::Fault::Damaged: return static_cast<LONG>(win::ERROR_BADDB);
        case RegistryStoreError::Fault::DiskFull: return static_cast<LONG>(win::ERROR_DISK_FULL);
        case RegistryStoreError::Fault::TooManyOpenFiles: return static_cast<LONG>(win::ERROR_TOO_MANY_OPEN_FILES);
        case RegistryStoreError::Fault::IoFailed: break;
    }
    return static_cast<LONG>(win::ERROR_REGISTRY_IO_FAILED);
}

// An open key: where it is and the rights the open granted.
struct OpenKey {
    // Store row id of the root the path starts from: HKEY_LOCAL_MACHINE, HKEY_USERS or
    // HKEY_DYN_DATA.
    std::int64_t rootId = kNoKey;
    std::vector<std::string> path;  // names as stored, below the root
    // Store row id of the key itself. It stays kNoKey for a machine key, and for a predefined base
    // returned by BaseOfOpen, which never resolves it.
    std::int64_t id = kNoKey;
    // Rights that Require checks on every later call. They are fixed at open and are not checked
    // again against the descriptor.
    DWORD granted = 0;
    win::HANDLE transaction = 0;  // the kernel transaction it was opened in, if any
    // A key the machine supplies (id kNoKey), as it was when opened.
    std::shared_ptr<const MachineKey> machine;
    // A store key's subkeys that the machine adds, once they are listed, and
    // how many of its own the store had then.
    std::shared_ptr<const std::vector<std::string>> machineSubKeys;
    // Count of store subkeys when machineSubKeys was built. An enumeration index at or past it
    // picks a machine name.
    std::int64_t storeSubKeys = 0;
};

// A kernel transaction: a connection of its own whose long transaction
// holds every change made through the keys opened in it until it ends.
struct KernelTransaction {
    std::unique_ptr<RegistryConnection> db;  // null once committed or rolled back
};

// All state the calls share, guarded by mutex: the store connection, the open handles and the
// transactions.
struct Store {
    std::mutex mutex;
    // The connection used by every call not routed to a transaction; Database replaces it when the
    // folder changes.
    std::unique_ptr<RegistryConnection> db;
    // File of the store connection; CreateTransaction opens its second connection to this file.
    std::filesystem::path file;
    std::string folder;  // the host folder the connection is of
    // Handles given out by AddHandle. Predefined handles are never entered here.
    std::map<HKEY, OpenKey> handles;
    // Handles start here and step by 4, so the first three are 0x1000, 0x1004 and 0x1008; a number
    // is not given out twice.
    HKEY nextHandle = 0x1000;
    std::map<win::HANDLE, KernelTransaction> transactions;
    // Transaction handles count up by 4 from this start in the same way.
    win::HANDLE nextTransaction = 0x7C000000;
};

// Never destroyed: a short tool leaves closing the store to its exit, which
// lets go of the files and their locks as well as a close would.
Store& TheStore() {
    // Allocated on the first call; initialising a function-local static is thread-safe in C++.
    static Store* store = new Store;
    return *store;
}

// Root names stored under kRegistryTop. Index 0 is HKEY_LOCAL_MACHINE, 1 is HKEY_USERS and 2 is
// HKEY_DYN_DATA, as Root, RootId and Predefined use them.
const char* const kRootNames[] = {"HKEY_LOCAL_MACHINE", "HKEY_USERS", "HKEY_DYN_DATA"};

// Administrators and System have full control, Users may read, and `user`, if
// given, has full control too.
DescriptorParts DefaultDescriptor(const std::optional<SidBytes>& user) {
    DescriptorParts parts;
    parts.control = win::SE_DACL_PRESENT;
    // Without a user, Administrators owns the key, as it does each base key.
    parts.owner = user ? *user : WellKnownSid("Administrators");
    parts.daclPresent = true;
    std::vector<AceEntry> entries;
    // Each entry is CONTAINER_INHERIT_ACE, so NewKeyDescriptor passes it on to subkeys created
    // below.
    auto allow = [&entries](const SidBytes& sid, std::uint32_t mask) {
        AceEntry entry;
        entry.flags = win::CONTAINER_INHERIT_ACE;
        entry.mask = mask;
        entry.sid = sid;
        entries.push_back(entry);
    };
    // The user's full-control entry comes first when a user is given, as for the HKEY_USERS keys
    // EnsureCurrentUserKey makes.
    if (user) allow(*user, win::KEY_ALL_ACCESS);
    allow(WellKnownSid("Administrators"), win::KEY_ALL_ACCESS);
    allow(WellKnownSid("System"), win::KEY_ALL_ACCESS);
    allow(WellKnownSid("Users"), win::KEY_READ);
    parts.dacl = BuildAcl(entries);
    return parts;
}

using Transaction = RegistryStoreChange;

// Looks up a child by name. On a hit it also hands back the name as stored; CreateKeyAt writes
// that name into its path so the handle keeps the stored spelling.
std::optional<std::int64_t> ChildId(RegistryConnection& db, std::int64_t parent, const std::string& name,
                                    std::string* storedName) {
    auto child = db.Child(parent, name);
    if (!child) return std::nullopt;
    if (storedName) *storedName = std::move(child->name);
    return child->id;
}

// Returns an existing child's id with its descriptor left alone, or else inserts the child with
// the given descriptor.
std::int64_t EnsureKey(RegistryConnection& db, std::int64_t parent, const std::string& name,
                       const DescriptorParts& sd) {
    if (auto id = ChildId(db, parent, name, nullptr)) return *id;
    return db.InsertKey(parent, name, BuildSelfRelative(sd));
}

// Given to each new connection to run on its file. Because EnsureKey skips keys already there,
// running it on a filled store changes nothing.
void CreateBaseKeys(RegistryConnection& db) {
    // The machine's keys are the administrators': a user who is not one may only read them.
    const DescriptorParts sd = DefaultDescriptor(std::nullopt);
    const std::int64_t hklm = EnsureKey(db, kRegistryTop, kRootNames[0], sd);
    EnsureKey(db, kRegistryTop, kRootNames[1], sd);
    EnsureKey(db, kRegistryTop, kRootNames[2], sd);
    // SOFTWARE\Classes is the key Predefined maps HKEY_CLASSES_ROOT (0x80000000) to.
    const std::int64_t software = EnsureKey(db, hklm, "SOFTWARE", sd);
    EnsureKey(db, software, "Classes", sd);
    // Wow6432Node exists only on a 64-bit host, where ApplyView routes the 32-bit view of
    // HKLM\SOFTWARE into it.
    if (HostIs64Bit()) EnsureKey(db, software, "Wow6432Node", sd);
    std::int64_t key = EnsureKey(db, hklm, "SYSTEM", sd);
    // Each name nests under the one before, building SYSTEM\CurrentControlSet\Hardware
    // Profiles\Current, the path Predefined uses for HKEY_CURRENT_CONFIG.
    for (const char* name : {"CurrentControlSet", "Hardware Profiles", "Current"}) key = EnsureKey(db, key, name, sd);
}

// Opens a fresh connection to the file with CreateBaseKeys as its setup. Database uses it for the
// store, and CreateTransaction uses it for each transaction's own connection.
std::unique_ptr<RegistryConnection> OpenConnection(const std::filesystem::path& file) {
    return std::make_unique<RegistryConnection>(file, CreateBaseKeys);
}

// Ends the transaction's long transaction, committed or not, and its connection.
LONG EndTransaction(KernelTransaction& transaction, bool commit) {
    // An ended transaction keeps its map entry with a null connection, so ending it again reports
    // that it is not active.
    if (transaction.db == nullptr) return static_cast<LONG>(win::ERROR_TRANSACTION_NOT_ACTIVE);
    LONG result = win::ERROR_SUCCESS;
    RegistryStoreError::Fault fault = RegistryStoreError::Fault::IoFailed;
    // A rollback gives no result; only a failed commit turns its fault into a Windows code.
    if (!commit) transaction.db->RollBackLongTransaction();
    else if (!transaction.db->CommitLongTransaction(&fault)) result = ResultOf(RegistryStoreError{fault});
    // The connection is dropped whether or not the commit succeeded, so the transaction cannot be
    // ended twice.
    transaction.db.reset();
    return result;
}

// The connection for the current host folder. A connection inherited over
// fork() is left alone: the child must not use it.
RegistryConnection& Database(Store& store) {
    // A connection counts as inherited only when one exists and the connection itself reports
    // being carried over fork.
    const bool inherited = store.db != nullptr && store.db->InheritedOverFork();
    // Reuse is possible only while the connection is the process's own and was opened for the
    // folder now chosen.
    if (store.db != nullptr && !inherited && store.folder == HostFolderChosen().native()) return *store.db;
    const std::filesystem::path file = RegistryStoreFile();
    // On a folder change within the process, open transactions are rolled back before their
    // connections go. After fork, the store's and the transactions' connections are abandoned
    // instead, so the child does not use them.
    if (store.db != nullptr && !inherited) {
        for (auto& [handle, transaction] : store.transactions) EndTransaction(transaction, false);
    } else {
        if (store.db) store.db->Abandon();
        for (auto& [handle, transaction] : store.transactions)
            if (transaction.db) transaction.db->Abandon();
    }
    // Every handle and transaction goes with the old connection. A handle from before the switch
    // then gives ERROR_INVALID_HANDLE, and a transaction handle gives ERROR_INVALID_TRANSACTION.
    store.db.reset();
    store.handles.clear();
    store.transactions.clear();
    // If the open throws, store.db stays null; Guarded turns the throw into a result code, and the
    // next call tries again.
    store.db = OpenConnection(file);
    store.file = file;
    store.folder = HostFolderChosen().native();
    return *store.db;
}

// The connection that changes through a key go to: its transaction's, or the store's.
RegistryConnection& ConnectionOf(Store& store, const OpenKey& key) {
    // A key not opened in a transaction works on the store connection.
    if (key.transaction == 0) return Database(store);
    const auto found = store.transactions.find(key.transaction);
    // Once its transaction is committed, rolled back or closed, every key opened in it fails with
    // ERROR_TRANSACTION_NOT_ACTIVE.
    if (found == store.transactions.end() || found->second.db == nullptr)
        throw StoreError{static_cast<LONG>(win::ERROR_TRANSACTION_NOT_ACTIVE)};
    return *found->second.db;
}

// The connection of a transaction handle given to a transacted open.
RegistryConnection& TransactionConnection(Store& store, win::HANDLE transaction) {
    const auto found = store.transactions.find(transaction);
    // Unlike ConnectionOf, this tells an unknown handle apart from a transaction that has ended.
    if (found == store.transactions.end()) throw StoreError{static_cast<LONG>(win::ERROR_INVALID_TRANSACTION)};
    if (found->second.db == nullptr) throw StoreError{static_cast<LONG>(win::ERROR_TRANSACTION_NOT_ACTIVE)};
    return *found->second.db;
}

std::vector<std::string> SplitPath(const char* subKey) {
    std::vector<std::string> parts;
    if (subKey == nullptr) return parts;
    const std::string text(subKey);
    // A leading backslash is refused outright instead of being dropped as an empty part.
    if (!text.empty() && text[0] == '\\') throw StoreError{win::ERROR_BAD_PATHNAME};
    std::size_t start = 0;
    while (start <= text.size()) {
        // find returns npos for the last part. min clamps it to the text's size, so the last part
        // is taken and start moves past the end, ending the loop.
        const std::size_t end = std::min(text.find('\\', start), text.size());
        if (end > start) {
            if (end - start > kMaxKeyNameLength) throw StoreError{win::ERROR_INVALID_PARAMETER};
            parts.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// Asked for on every call: the names are ASCII, compared without a copy.
const RegistryChild& Root(RegistryConnection& db, int index) {
    // kRootNames holds uppercase text, so only the stored characters are uppercased: a stored
    // hkey_users matches HKEY_USERS.
    const std::string_view wanted = kRootNames[index];
    const auto sameLetter = [](char stored, char upper) {
        return std::toupper(static_cast<unsigned char>(stored)) == static_cast<unsigned char>(upper);
    };
    for (const RegistryChild& root : db.Roots())
        if (std::equal(root.name.begin(), root.name.end(), wanted.begin(), wanted.end(), sameLetter)) return root;
    // A store that lacks one of the roots is reported as a damaged database.
    throw StoreError{static_cast<LONG>(win::ERROR_BADDB)};
}

std::int64_t RootId(RegistryConnection& db, int index) { return Root(db, index).id; }

// Reads the key's stored descriptor. A missing row means the key was deleted, and the call throws
// ERROR_KEY_DELETED. An empty parse result goes on to GrantedBy, which treats the key as having no
// descriptor.
std::optional<DescriptorParts> DescriptorOf(RegistryConnection& db, std::int64_t id) {
    const auto sd = db.Descriptor(id);
    if (!sd) throw StoreError{static_cast<LONG>(win::ERROR_KEY_DELETED)};
    return ParseDescriptor(sd->data(), sd->size());
}

// Turns requested rights into key rights. The view flags, SYNCHRONIZE and bit 0x01000000 are
// dropped, and MAXIMUM_ALLOWED passes through. Each generic bit adds KEY_READ, KEY_WRITE,
// KEY_EXECUTE or KEY_ALL_ACCESS and is then cleared, so GENERIC_READ alone becomes KEY_READ.
DWORD MapDesired(REGSAM desired) {
    DWORD mapped = desired & ~(win::KEY_WOW64_32KEY | win::KEY_WOW64_64KEY | win::SYNCHRONIZE | 0x01000000u);
    if (desired & win::GENERIC_READ) mapped |= win::KEY_READ;
    if (desired & win::GENERIC_WRITE) mapped |= win::KEY_WRITE;
    if (desired & win::GENERIC_EXECUTE) mapped |= win::KEY_EXECUTE;
    if (desired & win::GENERIC_ALL) mapped |= win::KEY_ALL_ACCESS;
    return mapped & ~(win::GENERIC_READ | win::GENERIC_WRITE | win::GENERIC_EXECUTE | win::GENERIC_ALL);
}

// The rights an open of a key with this descriptor gives, or nothing when refused.
std::optional<DWORD> GrantedBy(const std::optional<DescriptorParts>& sd, REGSAM desired) {
    // With no descriptor, nothing is checked: MAXIMUM_ALLOWED gets every key right, and any other
    // request gets just its mapped rights.
    if (!sd) return (desired & win::MAXIMUM_ALLOWED) ? win::KEY_ALL_ACCESS : MapDesired(desired);
    const std::vector<SidBytes> token = CallingTokenSids();
    // MAXIMUM_ALLOWED is removed so only concrete rights are matched against the descriptor.
    const DWORD wanted = MapDesired(desired) & ~win::MAXIMUM_ALLOWED;
    if (desired & win::MAXIMUM_ALLOWED) {
        // With MAXIMUM_ALLOWED the open gets everything the descriptor allows the token, but only
        // if the rights named beside it are among those. MAXIMUM_ALLOWED with KEY_SET_VALUE fails
        // for a caller who may only read.
        const DWORD maximum = MaximumAllowed(*sd, token, kKeyMapping);
        if ((wanted & ~maximum) != 0) return std::nullopt;
        return maximum;
    }
    // Otherwise the requested rights are granted all together or not at all.
    if (!AccessGranted(*sd, token, wanted, kKeyMapping)) return std::nullopt;
    return wanted;
}

// The rights an open of the key gives, or nothing when refused.
std::optional<DWORD> CheckAccess(RegistryConnection& db, std::int64_t id, REGSAM desired) {
    return GrantedBy(DescriptorOf(db, id), desired);
}

// Checks the descriptor read along with the path, so the key is not read a second time.
std::optional<DWORD> CheckAccess(const RegistryPathEnd& key, REGSAM desired) {
    return GrantedBy(ParseDescriptor(key.descriptor.data(), key.descriptor.size()), desired);
}

// Creates HKEY_USERS\<caller SID>\Software on first use; both keys are owned by the caller and
// fully open to it. A user key already present is left as it is, even without Software.
void EnsureCurrentUserKey(RegistryConnection& db) {
    const SidBytes user = CallingUserSid();
    const std::string name = SidToString(user.data());
    if (ChildId(db, RootId(db, 1), name, nullptr)) return;
    // Both inserts are made inside one store change, committed only after the second.
    Transaction transaction(db);
    std::int64_t key = EnsureKey(db, RootId(db, 1), name, DefaultDescriptor(user));
    EnsureKey(db, key, "Software", DefaultDescriptor(user));
    transaction.Commit();
}

// The key a predefined handle stands for, with the caller's maximum rights.
std::optional<OpenKey> Predefined(RegistryConnection& db, HKEY key) {
    // Only a handle whose value is a 32-bit number, zero- or sign-extended, can be predefined. So
    // 0x80000002 and its sign-extended 64-bit form both stand for HKEY_LOCAL_MACHINE.
    const auto low = static_cast<std::uint32_t>(key);
    if (key != static_cast<HKEY>(low) && key != static_cast<HKEY>(static_cast<std::int32_t>(low))) return std::nullopt;
    OpenKey open;
    // The case values are those RegistryRootName names. HKEY_CLASSES_ROOT is
    // HKLM\SOFTWARE\Classes, HKEY_CURRENT_USER is the caller's SID key under HKEY_USERS, and
    // HKEY_CURRENT_CONFIG is the SYSTEM chain CreateBaseKeys builds.
    switch (low) {
        case 0x80000000u: open.rootId = RootId(db, 0); open.path = {"SOFTWARE", "Classes"}; break;
        case 0x80000001u:
            // The caller's key may not exist yet, so it is made before the path is set to it.
            EnsureCurrentUserKey(db);
            open.rootId = RootId(db, 1);
            open.path = {SidToString(CallingUserSid().data())};
            break;
        case 0x80000002u: open.rootId = RootId(db, 0); break;
        case 0x80000003u: open.rootId = RootId(db, 1); break;
        case 0x80000005u:
            open.rootId = RootId(db, 0);
            open.path = {"SYSTEM", "CurrentControlSet", "Hardware Profiles", "Current"};
            break;
        case 0x80000006u: open.rootId = RootId(db, 2); break;
        // Any other 32-bit value is not predefined, and Lookup then looks for it among the open
        // handles.
        default: return std::nullopt;
    }
    return open;
}

// The key at the path below the root; the path's names become the names as stored.
std::optional<RegistryPathEnd> Resolve(RegistryConnection& db, std::int64_t rootId, std::vector<std::string>& path) {
    // On a hit, the caller's names are replaced with the stored ones, so the handle's path and
    // DisplayPath keep the stored spelling. On a miss, the path is left as given.
    auto end = db.KeyAtPath(rootId, path);
    if (end) path = end->names;
    return end;
}

// The handle's key with its rights; predefined handles are resolved here.
OpenKey Lookup(Store& store, RegistryConnection& db, HKEY key) {
    // A predefined key is resolved again on every call and gets the most the caller's token
    // allows; no handle entry is kept for it.
    if (auto open = Predefined(db, key)) {
        const auto end = Resolve(db, open->rootId, open->path);
        if (!end) throw StoreError{win::ERROR_FILE_NOT_FOUND};
        open->id = end->id;
        open->granted = *CheckAccess(*end, win::MAXIMUM_ALLOWED);
        return *open;
    }
    const auto found = store.handles.find(key);
    // Unknown handles, closed handles and handles cleared by a folder switch all fail here.
    if (found == store.handles.end()) throw StoreError{win::ERROR_INVALID_HANDLE};
    return found->second;
}

// Every right asked for must have been granted at open: KEY_SET_VALUE on a handle opened for
// KEY_READ throws ERROR_ACCESS_DENIED.
void Require(const OpenKey& key, DWORD rights) {
    if ((key.granted & rights) != rights) throw StoreError{win::ERROR_ACCESS_DENIED};
}

// A handle stays in the map after its key is deleted; this check turns later use of it into
// ERROR_KEY_DELETED.
void RequireExists(RegistryConnection& db, const OpenKey& key) {
    if (!db.KeyExists(key.id)) throw StoreError{static_cast<LONG>(win::ERROR_KEY_DELETED)};
}

// An open key that still exists and was opened with the rights a read needs.
OpenKey LookupForReading(Store& store, RegistryConnection& db, HKEY key, DWORD rights) {
    const OpenKey open = Lookup(store, db, key);
    Require(open, rights);
    // A machine key has no store row to check.
    if (!open.machine) RequireExists(db, open);
    return open;
}

// A 32-bit program's view: HKLM\SOFTWARE is HKLM\SOFTWARE\Wow6432Node on a 64-bit host.
void ApplyView(RegistryConnection& db, const OpenKey& base, std::vector<std::string>& path, REGSAM sam) {
    // Asking for both views at once is a parameter error.
    if ((sam & win::KEY_WOW64_32KEY) && (sam & win::KEY_WOW64_64KEY)) throw StoreError{win::ERROR_INVALID_PARAMETER};
    // Redirection happens only under HKLM on a 64-bit host without KEY_WOW64_64KEY, so a request
    // with neither view flag takes the 32-bit view.
    if (!HostIs64Bit() || (sam & win::KEY_WOW64_64KEY) || base.rootId != RootId(db, 0)) return;
    if (path.empty() || TextUpper(path[0]) != "SOFTWARE") return;
    // Wow6432Node is already the 32-bit node; Classes (HKCR) is shared by both views.
    if (path.size() >= 2 && (TextUpper(path[1]) == "WOW6432NODE" || TextUpper(path[1]) == "CLASSES")) return;
    // SOFTWARE\Foo under HKLM becomes SOFTWARE\Wow6432Node\Foo. The first name keeps its own case,
    // since the match above was made in uppercase.
    path.insert(path.begin() + 1, "Wow6432Node");
}

// Gives the base key's path with the split subkey appended; the root travels separately in rootId.
std::vector<std::string> FullPath(const OpenKey& base, const char* subKey) {
    std::vector<std::string> path = base.path;
    for (std::string& name : SplitPath(subKey)) path.push_back(std::move(name));
    return path;
}

// Stores the key under the next number and hands that number to the caller.
HKEY AddHandle(Store& store, OpenKey key) {
    const HKEY handle = store.nextHandle;
    store.nextHandle += 4;
    store.handles[handle] = std::move(key);
    return handle;
}

// The descriptor of a new key: the caller owns it; the parent's inheritable
// entries follow the explicit ones of the creator's descriptor, if any.
DescriptorParts NewKeyDescriptor(RegistryConnection& db, std::int64_t parent, const win::SECURITY_ATTRIBUTES* attributes) {
    DescriptorParts parts;
    // The caller owns the new key unless the given descriptor names an owner.
    parts.owner = CallingUserSid();
    parts.control = win::SE_DACL_PRESENT | win::SE_DACL_AUTO_INHERITED;
    parts.daclPresent = true;
    std::vector<AceEntry> entries;
    bool inherit = true;
    if (attributes != nullptr && attributes->lpSecurityDescriptor != nullptr) {
        const auto given = ParseDescriptor(attributes->lpSecurityDescriptor, std::numeric_limits<std::size_t>::max() / 2);
        // A descriptor that does not parse refuses the whole create.
        if (!given) throw StoreError{static_cast<LONG>(win::ERROR_INVALID_SECURITY_DESCR)};
        if (!given->owner.empty()) parts.owner = given->owner;
        // Only the creator's explicit entries are kept. Entries marked inherited are dropped,
        // because inheritance is worked out again from the parent below.
        if (given->daclPresent && !given->dacl.empty())
            for (AceEntry& entry : AclEntries(given->dacl.data()))
                if (!(entry.flags & win::INHERITED_ACE)) entries.push_back(std::move(entry));
        // A protected DACL takes nothing from the parent, and the flag stays on the new key.
        if (given->control & win::SE_DACL_PROTECTED) {
            inherit = false;
            parts.control |= win::SE_DACL_PROTECTED;
        }
    }
    const auto parentSd = DescriptorOf(db, parent);
    // The parent's entries come after the explicit ones, so an explicit entry is met first in the
    // list.
    if (inherit && parentSd && parentSd->daclPresent && !parentSd->dacl.empty()) {
        for (AceEntry entry : AclEntries(parentSd->dacl.data())) {
            // Only container-inheritable entries reach a subkey.
            if (!(entry.flags & win::CONTAINER_INHERIT_ACE)) continue;
            // NO_PROPAGATE_INHERIT_ACE stops at this child: the copy keeps only INHERITED_ACE, so
            // it applies here and passes no further. Otherwise INHERIT_ONLY_ACE is cleared so the
            // entry applies to the new key, and its inherit flags stay for deeper keys.
            if (entry.flags & win::NO_PROPAGATE_INHERIT_ACE) entry.flags = win::INHERITED_ACE;
            else entry.flags = static_cast<std::uint8_t>((entry.flags & ~win::INHERIT_ONLY_ACE) | win::INHERITED_ACE);
            // The raw bytes read from the parent no longer match the rewritten flags.
            entry.raw.clear();
            entries.push_back(std::move(entry));
        }
    }
    parts.dacl = BuildAcl(entries);
    return parts;
}

// Runs one call body under the store mutex with the current connection. The body reports failure
// by throwing StoreError or a store fault, and each becomes the returned code; any other
// std::exception becomes ERROR_REGISTRY_IO_FAILED.
template <typename Body>
LONG Guarded(Body body) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    try {
        // Database runs before the body, so a folder switch clears the old handles before the body
        // looks any up.
        return body(store, Database(store));
    } catch (const StoreError& error) {
        return error.code;
    } catch (const RegistryStoreError& error) {
        return ResultOf(error);
    } catch (const std::exception&) {
        return static_cast<LONG>(win::ERROR_REGISTRY_IO_FAILED);
    }
}

// Guarded, on the connection of the key's transaction when it was opened in one.
template <typename Body>
LONG GuardedAt(HKEY key, Body body) {
    return Guarded([&](Store& store, RegistryConnection& db) -> LONG {
        const auto found = store.handles.find(key);
        // Predefined and unknown handles run on the store connection; an unknown one then fails in
        // Lookup.
        if (found != store.handles.end() && found->second.transaction != 0)
            return body(store, ConnectionOf(store, found->second));
        return body(store, db);
    });
}

// The key an open starts from. A predefined key needs only its root and
// path, as the whole path is resolved from the root; an open handle's key
// must still exist.
OpenKey BaseOfOpen(Store& store, RegistryConnection& db, HKEY key) {
    // The predefined path is not resolved here, so ApplyView and Resolve work on the whole path
    // from the root.
    if (auto predefined = Predefined(db, key)) return *predefined;
    const OpenKey base = Lookup(store, db, key);
    if (!base.machine) RequireExists(db, base);
    return base;
}

// A key the machine supplies where the store has none: readable by all, written by none.
LONG OpenMachineKey(Store& store, RegistryConnection& db, OpenKey open, REGSAM sam, HKEY* result) {
    // Only HKEY_LOCAL_MACHINE has machine keys; anywhere else a missing key stays missing.
    if (open.rootId != RootId(db, 0)) return win::ERROR_FILE_NOT_FOUND;
    auto machine = MachineKeyAt(open.path);
    if (!machine) return win::ERROR_FILE_NOT_FOUND;
    // Any right beyond KEY_READ and MAXIMUM_ALLOWED is refused. KEY_SET_VALUE gets
    // ERROR_ACCESS_DENIED, while MAXIMUM_ALLOWED alone opens with KEY_READ.
    if ((MapDesired(sam) & ~(win::KEY_READ | win::MAXIMUM_ALLOWED)) != 0) return win::ERROR_ACCESS_DENIED;
    // The handle keeps the names as the machine gives them.
    open.path = machine->names;
    open.id = kNoKey;
    open.granted = win::KEY_READ;
    open.machine = std::make_shared<const MachineKey>(std::move(*machine));
    *result = AddHandle(store, std::move(open));
    return win::ERROR_SUCCESS;
}

// The subkeys the machine adds to a store key, after the store's own; kept
// with the handle once listed.
std::shared_ptr<const std::vector<std::string>> MachineSubKeys(Store& store, RegistryConnection& db, HKEY key,
                                                               OpenKey& open) {
    // A handle's list is built once, so later enumerations see the same names and the same store
    // count.
    if (open.machineSubKeys) return open.machineSubKeys;
    auto names = std::make_shared<std::vector<std::string>>();
    auto machine = open.rootId == RootId(db, 0) ? MachineKeyAt(open.path) : std::nullopt;
    if (machine) {
        // A machine name is uppercased before it is matched against the store's child lookup
        // names, and one the store has is not listed twice. With store lookup names {RUN} and
        // machine subkeys Run and Other, only Other is added and storeSubKeys is 1.
        const std::vector<std::string> storeNames = db.ChildLookupNames(open.id);
        open.storeSubKeys = static_cast<std::int64_t>(storeNames.size());
        // A name the store has too is the store's key.
        const std::unordered_set<std::string> inStore(storeNames.begin(), storeNames.end());
        for (std::string& name : machine->subKeys)
            if (inStore.empty() || !inStore.count(TextUpper(name))) names->push_back(std::move(name));
    } else {
        // Without a machine key here, the count is the store's own and the added list stays empty.
        open.storeSubKeys = db.KeyInfo(open.id)->subKeys;
    }
    // The list is cached only on a handle in the map; for a predefined handle it is built again on
    // each call.
    if (const auto found = store.handles.find(key); found != store.handles.end()) {
        found->second.machineSubKeys = names;
        found->second.storeSubKeys = open.storeSubKeys;
    }
    return names;
}

// Counts and longest lengths come from the machine key's lists; the other fields are left as
// RegistryKeyInfo sets them.
RegistryKeyInfo MachineKeyInfo(const MachineKey& key) {
    RegistryKeyInfo info;
    info.subKeys = static_cast<std::int64_t>(key.subKeys.size());
    for (const std::string& name : key.subKeys)
        info.longestSubKeyName = std::max<std::int64_t>(info.longestSubKeyName, static_cast<std::int64_t>(name.size()));
    info.values = static_cast<std::int64_t>(key.values.size());
    for (const RegistryValue& value : key.values) {
        info.longestValueName = std::max<std::int64_t>(info.longestValueName, static_cast<std::int64_t>(value.name.size()));
        info.longestData = std::max<std::int64_t>(info.longestData, static_cast<std::int64_t>(value.data.size()));
    }
    return info;
}

// A store key's figures with the subkeys the machine adds to it.
void AddMachineSubKeys(RegistryKeyInfo& info, const std::vector<std::string>& names) {
    // Adds the machine's names to the store key's subkey count and raises the longest subkey name
    // if one of them is longer.
    info.subKeys += static_cast<std::int64_t>(names.size());
    for (const std::string& name : names)
        info.longestSubKeyName = std::max<std::int64_t>(info.longestSubKeyName, static_cast<std::int64_t>(name.size()));
}

// Whether the machine supplies the key at the path, or keys below it: those
// are not the program's to delete, whatever the store holds there.
bool HoldsMachineKeys(RegistryConnection& db, std::int64_t rootId, const std::vector<std::string>& path) {
    // Only HKEY_LOCAL_MACHINE holds machine keys.
    if (rootId != RootId(db, 0)) return false;
    // An empty path means HKLM itself, which counts when SOFTWARE or SYSTEM is a machine key.
    if (!path.empty()) return MachineKeyAt(path).has_value();
    return MachineKeyAt({"SOFTWARE"}).has_value() || MachineKeyAt({"SYSTEM"}).has_value();
}

// A value of a key the machine supplies.
std::optional<RegistryValue> MachineValue(const MachineKey& key, const char* name) {
    // Names are compared through TextCompareEqual, and a null name is taken as the empty name of
    // the default value.
    for (const RegistryValue& value : key.values)
        if (TextCompareEqual(value.name, name ? name : "")) return value;
    return std::nullopt;
}

// Whether creating this key in the store would stand in for one of the machine's own.
bool TakesMachineKey(RegistryConnection& db, std::int64_t rootId, const std::vector<std::string>& path,
                     std::size_t length) {
    if (rootId != RootId(db, 0)) return false;
    // Looks only at the first length names, which is the key about to be made; only a machine key
    // marked owned blocks it.
    const auto machine = MachineKeyAt(std::vector<std::string>(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(length)));
    return machine && machine->owned;
}

LONG OpenKeyAt(Store& store, RegistryConnection& db, HKEY key, const char* subKey, REGSAM sam, HKEY* result) {
    // The result pointer is required before anything is looked up.
    if (result == nullptr) return win::ERROR_INVALID_PARAMETER;
    const OpenKey base = BaseOfOpen(store, db, key);
    OpenKey open = base;
    open.path = FullPath(base, subKey);
    // The view is applied after the whole path is joined, so opening Software\Foo from HKLM is
    // redirected too.
    ApplyView(db, base, open.path, sam);
    const auto end = Resolve(db, base.rootId, open.path);
    // Not in the store: a machine key at that path may still be opened, read-only.
    if (!end) return OpenMachineKey(store, db, std::move(open), sam, result);
    // Checks the descriptor that came with the path against the requested rights.
    const auto granted = CheckAccess(*end, sam);
    if (!granted) return win::ERROR_ACCESS_DENIED;
    open.id = end->id;
    open.granted = *granted;
    *result = AddHandle(store, open);
    return win::ERROR_SUCCESS;
}

LONG CreateKeyAt(Store& store, RegistryConnection& db, HKEY key, const char* subKey, REGSAM sam,
                 const win::SECURITY_ATTRIBUTES* attributes, HKEY* result, DWORD* disposition) {
    if (result == nullptr) return win::ERROR_INVALID_PARAMETER;
    // Unlike an open, a predefined base is resolved here, so the base key must exist; the caller's
    // HKEY_CURRENT_USER key is made first if missing.
    const OpenKey base = Lookup(store, db, key);
    OpenKey open = base;
    open.path = FullPath(base, subKey);
    ApplyView(db, base, open.path, sam);
    // The machine's keys take no subkeys of the program's.
    if (base.machine) return win::ERROR_ACCESS_DENIED;
    // Everything from the existence check to the last insert happens in one store change. It is
    // committed only when the final access check passes; each early return leaves it uncommitted.
    Transaction transaction(db);
    RequireExists(db, base);
    std::int64_t id = base.rootId;
    bool created = false;
    for (std::size_t depth = 0; depth < open.path.size(); ++depth) {
        std::string& name = open.path[depth];
        // Each existing name is replaced by its stored spelling as the walk goes.
        if (auto child = ChildId(db, id, name, &name)) {
            id = *child;
            continue;
        }
        // The parent must grant KEY_CREATE_SUB_KEY only at the first missing key; deeper ones sit
        // under keys this call has just made. Creating A\B\C where only A exists checks A once.
        if (!created && !CheckAccess(db, id, win::KEY_CREATE_SUB_KEY)) return win::ERROR_ACCESS_DENIED;
        // A key the machine owns at this prefix may not be replaced by a store key.
        if (TakesMachineKey(db, base.rootId, open.path, depth + 1)) return win::ERROR_ACCESS_DENIED;
        // The descriptor comes from the direct parent, which for the second and later new keys is
        // the key just inserted.
        id = db.InsertKey(id, name, BuildSelfRelative(NewKeyDescriptor(db, id, attributes)));
        created = true;
    }
    // An existing key must also grant the requested rights, as it would for an open.
    const auto granted = CheckAccess(db, id, sam);
    if (!granted) return win::ERROR_ACCESS_DENIED;
    transaction.Commit();
    open.id = id;
    open.granted = *granted;
    *result = AddHandle(store, open);
    // The disposition is REG_CREATED_NEW_KEY when any key on the path was made.
    if (disposition) *disposition = created ? win::REG_CREATED_NEW_KEY : win::REG_OPENED_EXISTING_KEY;
    return win::ERROR_SUCCESS;
}

// A null name becomes the default value's empty name; a name over 16383 characters throws
// ERROR_INVALID_PARAMETER.
std::string ValueName(const char* name) {
    std::string text = name ? name : "";
    if (text.size() > kMaxValueNameLength) throw StoreError{win::ERROR_INVALID_PARAMETER};
    return text;
}

// Copies bytes to a caller's buffer with the ANSI calls' size rules.
LONG HandOut(const Bytes& data, win::BYTE* buffer, DWORD* length) {
    // A null buffer is a size query: the size is written if a length pointer is given, and the
    // call succeeds.
    if (buffer == nullptr) {
        if (length) *length = static_cast<DWORD>(data.size());
        return win::ERROR_SUCCESS;
    }
    if (length == nullptr) return static_cast<LONG>(ERROR_NOACCESS);
    // A buffer that is too small gets nothing copied. The needed size comes back with
    // ERROR_MORE_DATA: 10 bytes into a 4-byte buffer leave *length at 10.
    if (*length < data.size()) {
        *length = static_cast<DWORD>(data.size());
        return win::ERROR_MORE_DATA;
    }
    if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
    *length = static_cast<DWORD>(data.size());
    return win::ERROR_SUCCESS;
}

// A name into a buffer of *length characters (room for the NUL needed).
LONG HandOutName(const std::string& name, char* buffer, DWORD* length) {
    if (buffer == nullptr || length == nullptr) return win::ERROR_INVALID_PARAMETER;
    // *length counts the NUL on entry but not on return. Run fits a length of 4 and comes back as
    // 3; with 3 the call gives ERROR_MORE_DATA and leaves *length unchanged.
    if (*length < name.size() + 1) return win::ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *length = static_cast<DWORD>(name.size());
    return win::ERROR_SUCCESS;
}

win::FILETIME FileTimeOf(std::int64_t unixSeconds) {
    // FILETIME counts 100-nanosecond ticks from 1601, which is 11644473600 seconds before Unix
    // time 0. Unix second 0 becomes 116444736000000000 ticks, split into low and high 32-bit
    // halves.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(unixSeconds) + 11644473600ull) * 10000000ull;
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Deletes the subkeys of a key, deepest first, and its values; the key
// itself too when asked. Every key deleted must grant the caller DELETE.
LONG DeleteSubtree(RegistryConnection& db, std::int64_t id, bool withKey) {
    // Each child's subtree is deleted before the key itself, so a key is removed only once its
    // subkeys are gone.
    for (const std::int64_t child : db.ChildIds(id))
        if (const LONG refused = DeleteSubtree(db, child, true)) return refused;
    // When only the contents go, the top key is not checked for DELETE.
    if (withKey && !CheckAccess(db, id, win::DELETE)) return win::ERROR_ACCESS_DENIED;
    db.DeleteValues(id);
    if (withKey) db.DeleteKeyRow(id);
    else db.Touch(id);
    return win::ERROR_SUCCESS;
}

// Builds text such as HKEY_LOCAL_MACHINE\SOFTWARE\Classes from the stored root name and the
// handle's path. A root id not found leaves just the backslash-joined names.
std::string DisplayPath(RegistryConnection& db, const OpenKey& key) {
    std::string path;
    for (const RegistryChild& root : db.Roots())
        if (root.id == key.rootId) path = root.name;
    for (const std::string& name : key.path) path += "\\" + name;
    return path;
}

}  // namespace

// Gives an empty string when the handle cannot be looked up, because Guarded turns the error into
// a code that is ignored here.
std::string RegistryKeyPath(win::HKEY key) {
    std::string path;
    GuardedAt(key, [&](Store& store, RegistryConnection& db) -> LONG {
        path = DisplayPath(db, Lookup(store, db, key));
        return 0;
    });
    return path;
}

// Stays false when the handle cannot be looked up.
bool RegistryKeyFromMachine(win::HKEY key) {
    bool machine = false;
    GuardedAt(key, [&](Store& store, RegistryConnection& db) -> LONG {
        machine = Lookup(store, db, key).machine != nullptr;
        return 0;
    });
    return machine;
}

// Reads the store's file path, data version and total changes together under one lock. The stamp
// stays default-constructed if the store cannot be opened.
RegistryStamp CurrentRegistryStamp() {
    RegistryStamp stamp;
    Guarded([&](Store& store, RegistryConnection& db) -> LONG {
        stamp = {store.file.string(), db.DataVersion(), db.TotalChanges()};
        return 0;
    });
    return stamp;
}

// Creates a kernel transaction through this file's CreateTransaction; on failure the handle is
// INVALID_HANDLE_VALUE and the error is kept for Commit.
RegistryTransaction::RegistryTransaction()
    : handle_(win::CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr)) {
    if (handle_ == win::INVALID_HANDLE_VALUE) error_ = win::GetLastError();
}

// Closing the handle rolls the transaction back if it was never committed.
RegistryTransaction::~RegistryTransaction() {
    if (handle_ != win::INVALID_HANDLE_VALUE) win::CloseTransactionHandle(handle_);
}

// Returns the creation error, 0 after a commit, or the last error when the commit fails.
win::DWORD RegistryTransaction::Commit() {
    if (handle_ == win::INVALID_HANDLE_VALUE) return error_;
    return win::CommitTransaction(handle_) ? 0 : win::GetLastError();
}

// Takes a root's short or full name in any case, so hkcu gives HKEY_CURRENT_USER; any other name
// gives 0.
win::HKEY RegistryRootOf(const std::string& rootName) {
    const std::string name = TextUpper(rootName);
    if (name == "HKLM" || name == "HKEY_LOCAL_MACHINE") return win::HKEY_LOCAL_MACHINE;
    if (name == "HKCU" || name == "HKEY_CURRENT_USER") return win::HKEY_CURRENT_USER;
    if (name == "HKU" || name == "HKEY_USERS") return win::HKEY_USERS;
    if (name == "HKCR" || name == "HKEY_CLASSES_ROOT") return win::HKEY_CLASSES_ROOT;
    if (name == "HKCC" || name == "HKEY_CURRENT_CONFIG") return win::HKEY_CURRENT_CONFIG;
    if (name == "HKDD" || name == "HKEY_DYN_DATA") return win::HKEY_DYN_DATA;
    return 0;
}

// Only the low 32 bits are compared. Any other value gives an empty string, which RegCloseKey
// takes to mean a handle that is not predefined.
std::string RegistryRootName(win::HKEY root) {
    switch (static_cast<std::uint32_t>(root)) {
        case 0x80000000u: return "HKEY_CLASSES_ROOT";
        case 0x80000001u: return "HKEY_CURRENT_USER";
        case 0x80000002u: return "HKEY_LOCAL_MACHINE";
        case 0x80000003u: return "HKEY_USERS";
        case 0x80000005u: return "HKEY_CURRENT_CONFIG";
        case 0x80000006u: return "HKEY_DYN_DATA";
        default: return "";
    }
}

}  // namespace platform

namespace win {

using platform::GuardedAt;
using platform::RegistryConnection;
using platform::Store;

// options is not used.
LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM samDesired, HKEY* result) {
    return GuardedAt(key, [&](Store& store, RegistryConnection& db) {
        return platform::OpenKeyAt(store, db, key, subKey, samDesired, result);
    });
}

LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                     REGSAM samDesired, const SECURITY_ATTRIBUTES* securityAttributes, HKEY* result,
                     DWORD* disposition) {
    return GuardedAt(key, [&](Store& store, RegistryConnection& db) {
        return platform::CreateKeyAt(store, db, key, subKey, samDesired, securityAttributes, result, disposition);
    });
}

// Opens on the transaction's connection and then tags the new handle, so GuardedAt sends its later
// calls there. The base handle is still looked up in the shared map.
LONG RegOpenKeyTransactedA(HKEY key, const char* subKey, DWORD options, REGSAM samDesired, HKEY* result,
                           HANDLE transaction, void* extendedParameter) {
    return GuardedAt(key, [&](Store& store, RegistryConnection&) -> LONG {
        if (extendedParameter != nullptr) return ERROR_INVALID_PARAMETER;
        RegistryConnection& db = platform::TransactionConnection(store, transaction);
        const LONG opened = platform::OpenKeyAt(store, db, key, subKey, samDesired, result);
        // The tag is set only after a successful open, when *result holds the new handle.
        if (opened == ERROR_SUCCESS) store.handles[*result].transaction = transaction;
        return opened;
    });
}

LONG RegCreateKeyTransactedA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                             REGSAM samDesired, const SECURITY_ATTRIBUTES* securityAttributes, HKEY* result,
                             DWORD* disposition, HANDLE transaction, void* extendedParameter) {
    return GuardedAt(key, [&](Store& store, RegistryConnection&) -> LONG {
        if (extendedParameter != nullptr) return ERROR_INVALID_PARAMETER;
        RegistryConnection& db = platform::TransactionConnection(store, transaction);
        const LONG created = platform::CreateKeyAt(store, db, key, subKey, samDesired, securityAttributes, result,
                                                   disposition);
        if (created == ERROR_SUCCESS) store.handles[*result].transaction = transaction;
        return created;
    });
}

LONG RegCreateKeyA(HKEY key, const char* subKey, HKEY* result) {
    // MAXIMUM_ALLOWED asks for everything the descriptor allows the caller.
    return RegCreateKeyExA(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr, result,
                           nullptr);
}

LONG RegCloseKey(HKEY key) {
    // Predefined handles are never in the map, so closing one succeeds and does nothing.
    if (!platform::RegistryRootName(key).empty()) return ERROR_SUCCESS;
    Store& store = platform::TheStore();
    std::lock_guard lock(store.mutex);
    // Erasing the entry also drops any cached machine subkeys; a transaction the handle was opened
    // in keeps running.
    return store.handles.erase(key) ? ERROR_SUCCESS : static_cast<LONG>(ERROR_INVALID_HANDLE);
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataLength) {
    return GuardedAt(key, [&](Store& store, RegistryConnection& db) -> LONG {
        // reserved must be null.
        if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
        // A data buffer without its length pointer is refused before any lookup.
        if (data != nullptr && dataLength == nullptr) return static_cast<LONG>(platform::ERROR_NOACCESS);
        const platform::OpenKey open = platform::Lookup(store, db, key);
        platform::Require(open, KEY_QUERY_VALUE);
        // A key's values go before the key does: a value found tells that its key is still there.
        const auto value = open.machine ? platform::MachineValue(*open.machine, valueName)
                                        : db.Value(open.id, valueName ? valueName : "");
        // A machine key is a copy taken at open, so a value missing there needs no existence
        // check.
        if (!value && open.machine) return ERROR_FILE_NOT_FOUND;
        if (!value) platform::RequireExists(db, open);
        // The name's length is checked after the deleted-key check, so a deleted key reports
        // ERROR_KEY_DELETED even for an over-long name.
        platform::ValueName(valueName);
        if (!value) return ERROR_FILE_NOT_FOUND;
        if (type) *type = value->type;
        return platform::HandOut(value->data, data, dataLength);
    });
}

LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataLength) {
    return GuardedAt(key, [&](Store& store, RegistryConnection& db) -> LONG {
        // Null data with a zero length stores an empty value.
        if (data == nullptr && dataLength != 0) return static_cast<LONG>(platform::ERROR_NOACCESS);
        // The name is checked before the handle is looked up.
        const std::string name = platform::ValueName(valueName);
        const platform::OpenKey open = platform::Lookup(store, db, key);
        platform::Require(open, KEY_SET_VALUE);
        // The existence check, the write and Touch go into one store change.
        platform::Transaction transaction(db);
        platform::RequireExists(db, open);
        db.PutValue(open.id, name, type, data ? platform::Bytes(data, data + dataLength) : platform::Bytes{});
        db.Touch(open.id);
        transaction.Commit();
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueA(HKEY key, const char* valueName) {
    return GuardedAt(key, [&](Store& store, RegistryConnection& db) -> LONG {
        const std::string name = platform::ValueName(valueName);
        const platform::OpenKey open = platform::Lookup(store, db, key);
        platform::Require(open, KEY_SET_VALUE);
        platform::Transaction transaction(db);
        platform::RequireExists(db, open);
        // A missing value gives ERROR_FILE_NOT_FOUND, and the store change is not committed.
        if (!db.DeleteValue(open.id, name)) return ERROR_FILE_NOT_FOUND;
        db.Touch(open.id);
        transaction.Commit();
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteKeyExA(HKEY key, const char* subKey, REGSAM samDesired, DWORD reserved) {
    return GuardedAt(key, [&](Store& store, RegistryConnection& db) -> LONG {
        // A null subKey is refused here, while RegDeleteTreeA accepts one.
        if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
        const platform::OpenKey base = platform::Lookup(store, db, key);
        std::vector<std::string> path = platform::FullPath(base, subKey);
        platform::ApplyView(db, base, path, samDesired);
        platform::Transaction transaction(db);
        if (!base.machine) platform::RequireExists(db, base);
        // Machine keys, and HKLM itself when SOFTWARE or SYSTEM is one, are refused before the
        // path is resolved.
        if (platform::HoldsMachineKeys(db, base.rootId, path)) return ERROR_ACCESS_DENIED;
        const auto end = platform::Resolve(db, base.rootId, path);
        if (!end) return ERROR_FILE_NOT_FOUND;
        // An empty path is a root, which may not be deleted. Otherwise the key's own descriptor
        // must grant DELETE, whatever rights the base handle holds.
        if (path.empty() || !platform::CheckAccess(*end, DELETE)) return ERROR_ACCESS_DENIED;
        // A key with subkeys is refused; only a key without children is removed here.
        if (db.HasChildren(end->id)) return ERROR_ACCESS_DENIED;
        db.DeleteValues(end->id);
        db.DeleteKeyRow(end->id);
        transaction.Commit();
        return ERROR_SUCCESS;
    });
}

// samDesired 0 selects the default view, as ApplyView takes it.
LONG RegDeleteKeyA(HKEY key, const char* subKey) { return RegDeleteKeyExA(key, subKey, 0, 0); }

LONG RegDeleteTreeA(HKEY key, const char* subKey) {
    return GuardedAt(key, [&](Store& store, RegistryConnection& db) -> LONG {
        const platform::OpenKey base = platform::Lookup(store, db, key);
        std::vector<std::string> path = platform::FullPath(base, subKey);
        // No view flags are passed, so on a 64-bit host HKLM\SOFTWARE paths go into Wow6432Node.
        platform::ApplyView(db, base, path, 0);
        platform::Transaction transaction(db);
        if (!base.machine) platform::RequireExists(db, base);
        if (platform::HoldsMachineKeys(db, base.rootId, path)) return ERROR_ACCESS_DENIED;
        const auto end = platform::Resolve(db, base.rootId, path);
        if (!end) return ERROR_FILE_NOT_FOUND;
        // A null or empty subKey empties the base key but keeps it.
        const bool withKey = subKey != nullptr && *subKey != '\0';
        if (withKey && path.empty()) return ERROR_ACCESS_DENIED;
        // Emptying the base needs a handle opened for setting values and listing subkeys.
        if (!withKey) platform::Require(base, KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS);
        if (const LONG refused = platform::DeleteSubtree(db, end->id, withKey)) return refused;
        transaction.Commit();
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved, char* keyClass,
                   DWORD* classLength, FILETIME* lastWriteTime) {
    return GuardedAt(key, [&](Store& store, RegistryConnection& db) -> LONG {
        if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
        platform::OpenKey open = platform::LookupForReading(store, db, key, KEY_ENUMERATE_SUB_KEYS);
        // A machine key has no store children, so it goes straight to the machine list.
        auto child = open.machine ? std::nullopt : db.NthChild(open.id, index);
        if (!child) {
            // The machine's subkeys follow the store's.
            const auto added = open.machine ? nullptr : platform::MachineSubKeys(store, db, key, open);
            const std::int64_t before = open.machine ? 0 : open.storeSubKeys;
            const std::vector<std::string>& machineNames = open.machine ? open.machine->subKeys : *added;
            // With 3 store subkeys and 2 machine ones, index 3 gives machine name 0, index 4 gives
            // name 1, and index 5 gives ERROR_NO_MORE_ITEMS.
            const std::int64_t at = static_cast<std::int64_t>(index) - before;
            if (at < 0 || at >= static_cast<std::int64_t>(machineNames.size())) return ERROR_NO_MORE_ITEMS;
            // Machine subkeys report write time 0.
            child = platform::RegistrySubKey{machineNames[static_cast<std::size_t>(at)], 0};
        }
        const LONG result = platform::HandOutName(child->name, name, nameLength);
        if (result != ERROR_SUCCESS) return result;
        // Keys have no class, so any class buffer gets an empty string and the class length comes
        // back as 0.
        if (keyClass && classLength && *classLength > 0) keyClass[0] = '\0';
        if (classLength) *classLength = 0;
        if (lastWriteTime) *lastWriteTime = platform::FileTimeOf(child->written);
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyA(HKEY key, DWORD index, char* name, DWORD nameLength) {
    // The length is a local copy, so the caller never sees the length written back.
    return RegEnumKeyExA(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameLength, DWORD* reserved, DWORD* type,
                   BYTE* data, DWORD* dataLength) {
    return GuardedAt(key, [&](Store& store, RegistryConnection& db) -> LONG {
        if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
        if (data != nullptr && dataLength == nullptr) return static_cast<LONG>(platform::ERROR_NOACCESS);
        const platform::OpenKey open = platform::LookupForReading(store, db, key, KEY_QUERY_VALUE);
        // A machine key lists only its own values by index, and a store key lists only store
        // values.
        auto value = open.machine ? std::nullopt : db.NthValue(open.id, index);
        if (open.machine && index < open.machine->values.size()) value = open.machine->values[index];
        if (!value) return ERROR_NO_MORE_ITEMS;
        const LONG result = platform::HandOutName(value->name, valueName, valueNameLength);
        if (result != ERROR_SUCCESS) return result;
        if (type) *type = value->type;
        return platform::HandOut(value->data, data, dataLength);
    });
}

LONG RegQueryInfoKeyA(HKEY key, char* keyClass, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                      DWORD* maxValueLength, DWORD* securityDescriptorLength, FILETIME* lastWriteTime) {
    return GuardedAt(key, [&](Store& store, RegistryConnection& db) -> LONG {
        if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
        platform::OpenKey open = platform::Lookup(store, db, key);
        platform::Require(open, KEY_QUERY_VALUE);
        // A store key with no info row has been deleted.
        auto info = open.machine ? platform::MachineKeyInfo(*open.machine) : db.KeyInfo(open.id);
        if (!info) return static_cast<LONG>(ERROR_KEY_DELETED);
        // Counted as the enumeration lists them: the machine's after the store's.
        if (!open.machine) platform::AddMachineSubKeys(*info, *platform::MachineSubKeys(store, db, key, open));
        if (keyClass && classLength && *classLength > 0) keyClass[0] = '\0';
        if (classLength) *classLength = 0;
        if (subKeys) *subKeys = static_cast<DWORD>(info->subKeys);
        if (maxSubKeyLength) *maxSubKeyLength = static_cast<DWORD>(info->longestSubKeyName);
        if (maxClassLength) *maxClassLength = 0;
        if (values) *values = static_cast<DWORD>(info->values);
        if (maxValueNameLength) *maxValueNameLength = static_cast<DWORD>(info->longestValueName);
        if (maxValueLength) *maxValueLength = static_cast<DWORD>(info->longestData);
        if (securityDescriptorLength) *securityDescriptorLength = static_cast<DWORD>(info->descriptorLength);
        if (lastWriteTime) *lastWriteTime = platform::FileTimeOf(info->written);
        return ERROR_SUCCESS;
    });
}

LONG RegGetKeySecurity(HKEY key, SECURITY_INFORMATION securityInformation, PSECURITY_DESCRIPTOR descriptor,
                       DWORD* descriptorLength) {
    return GuardedAt(key, [&](Store& store, RegistryConnection& db) -> LONG {
        // The length pointer is required even for a size query.
        if (descriptorLength == nullptr) return ERROR_INVALID_PARAMETER;
        const platform::OpenKey open = platform::Lookup(store, db, key);
        platform::Require(open, READ_CONTROL);
        const auto stored = platform::DescriptorOf(db, open.id);
        if (!stored) return static_cast<LONG>(ERROR_BADDB);
        platform::DescriptorParts parts;
        // Only these three control bits are carried into the returned descriptor.
        parts.control = stored->control & (SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED | SE_OWNER_DEFAULTED);
        // A part not asked for in securityInformation stays empty in the descriptor returned.
        if (securityInformation & OWNER_SECURITY_INFORMATION) parts.owner = stored->owner;
        if (securityInformation & GROUP_SECURITY_INFORMATION) parts.group = stored->group;
        if (securityInformation & DACL_SECURITY_INFORMATION) {
            parts.daclPresent = stored->daclPresent;
            parts.dacl = stored->dacl;
        }
        const platform::Bytes bytes = platform::BuildSelfRelative(parts);
        // A null buffer or a short length gets the needed size and ERROR_INSUFFICIENT_BUFFER.
        if (descriptor == nullptr || *descriptorLength < bytes.size()) {
            *descriptorLength = static_cast<DWORD>(bytes.size());
            return static_cast<LONG>(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(descriptor, bytes.data(), bytes.size());
        *descriptorLength = static_cast<DWORD>(bytes.size());
        return ERROR_SUCCESS;
    });
}

LONG RegSetKeySecurity(HKEY key, SECURITY_INFORMATION securityInformation, PSECURITY_DESCRIPTOR descriptor) {
    return GuardedAt(key, [&](Store& store, RegistryConnection& db) -> LONG {
        // The new descriptor is parsed before the handle is looked up.
        const auto given = platform::ParseDescriptor(descriptor, std::numeric_limits<std::size_t>::max() / 2);
        if (!given) return static_cast<LONG>(ERROR_INVALID_SECURITY_DESCR);
        const platform::OpenKey open = platform::Lookup(store, db, key);
        // The rights needed depend on the parts being set; setting the group needs none.
        if (securityInformation & DACL_SECURITY_INFORMATION) platform::Require(open, WRITE_DAC);
        if (securityInformation & OWNER_SECURITY_INFORMATION) platform::Require(open, WRITE_OWNER);
        platform::Transaction transaction(db);
        auto stored = platform::DescriptorOf(db, open.id);
        if (!stored) return static_cast<LONG>(ERROR_BADDB);
        if (securityInformation & OWNER_SECURITY_INFORMATION) {
            if (given->owner.empty()) return static_cast<LONG>(ERROR_INVALID_OWNER);
            const auto token = platform::CallingTokenSids();
            // The new owner must be one of the caller's token SIDs unless the caller is an
            // administrator.
            const bool own = std::find(token.begin(), token.end(), given->owner) != token.end();
            if (!own && !platform::CallerIsAdministrator()) return static_cast<LONG>(ERROR_INVALID_OWNER);
            stored->owner = given->owner;
        }
        if (securityInformation & GROUP_SECURITY_INFORMATION) stored->group = given->group;
        if (securityInformation & DACL_SECURITY_INFORMATION) {
            // Only the protection and auto-inherited bits come from the given descriptor; the rest
            // of the stored control is kept.
            constexpr SECURITY_DESCRIPTOR_CONTROL carried = SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED;
            stored->daclPresent = given->daclPresent;
            stored->dacl = given->dacl;
            stored->control = static_cast<std::uint16_t>((stored->control & ~carried) | (given->control & carried));
        }
        // The whole descriptor is rebuilt and stored in the same store change as the read.
        db.SetDescriptor(open.id, platform::BuildSelfRelative(*stored));
        transaction.Commit();
        return ERROR_SUCCESS;
    });
}

HANDLE CreateTransaction(SECURITY_ATTRIBUTES* attributes, void* unitOfWork, DWORD createOptions,
                         DWORD isolationLevel, DWORD isolationFlags, DWORD timeout, wchar_t* description) {
    (void)attributes, (void)isolationLevel, (void)isolationFlags, (void)timeout, (void)description;
    // No unit of work is accepted, and TRANSACTION_DO_NOT_PROMOTE is the only option allowed; the
    // other arguments are ignored.
    if (unitOfWork != nullptr || (createOptions & ~TRANSACTION_DO_NOT_PROMOTE) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    Store& store = platform::TheStore();
    std::lock_guard lock(store.mutex);
    std::unique_ptr<platform::RegistryConnection> db;
    try {
        // Database makes sure store.file names the current folder's store before a second
        // connection opens the same file.
        platform::Database(store);
        db = platform::OpenConnection(store.file);
        db->BeginLongTransaction();
    } catch (const platform::StoreError& error) {
        SetLastError(static_cast<DWORD>(error.code));
        return INVALID_HANDLE_VALUE;
    } catch (const platform::RegistryStoreError& error) {
        SetLastError(static_cast<DWORD>(platform::ResultOf(error)));
        return INVALID_HANDLE_VALUE;
    }
    // The first transaction handle is 0x7C000000, the next 0x7C000004.
    const HANDLE handle = store.nextTransaction;
    store.nextTransaction += 4;
    store.transactions[handle].db = std::move(db);
    return handle;
}

namespace {

// Ends the transaction but keeps its entry, so a later end or transacted open reports it as not
// active; only CloseTransactionHandle removes it.
BOOL EndTransactionHandle(HANDLE transaction, bool commit) {
    Store& store = platform::TheStore();
    std::lock_guard lock(store.mutex);
    const auto found = store.transactions.find(transaction);
    if (found == store.transactions.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    const LONG result = platform::EndTransaction(found->second, commit);
    if (result != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(result));
        return FALSE_;
    }
    return TRUE_;
}

}  // namespace

// Commits every change made through keys opened in the transaction.
BOOL CommitTransaction(HANDLE transaction) { return EndTransactionHandle(transaction, true); }

// Drops every change made through keys opened in the transaction.
BOOL RollbackTransaction(HANDLE transaction) { return EndTransactionHandle(transaction, false); }

BOOL CloseTransactionHandle(HANDLE transaction) {
    Store& store = platform::TheStore();
    std::lock_guard lock(store.mutex);
    const auto found = store.transactions.find(transaction);
    // An unknown handle gives FALSE without setting a last error.
    if (found == store.transactions.end()) return FALSE_;
    // Closing a transaction that is still active rolls it back.
    if (found->second.db != nullptr) platform::EndTransaction(found->second, false);
    store.transactions.erase(found);
    return TRUE_;
}

}  // namespace win
