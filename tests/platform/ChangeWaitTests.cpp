// The change wait: each kind of change in a watched folder is reported with
// the entry's name, kinds not asked for are not, the end of the folder ends
// its watch, and a sleeper wakes on a change made by another process.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/host/ChangeWait.h"
#include "support/TempHost.h"

// The environment handed to posix_spawn, so the child runs with the test's own.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::ChangeWait;
using platform::FolderChange;

// The temporary stream opens with truncation and closes at the end of the statement, so each call
// is a full write and close.
void Touch(const fs::path& file) { std::ofstream(file) << "x"; }

// kinds is a bit mask: a change matches when it has any bit of kind and the same name. The
// gone-folder check passes an empty name.
bool Saw(const std::vector<FolderChange>& changes, std::uint32_t kind, const std::string& name) {
    for (const FolderChange& change : changes)
        if ((change.kinds & kind) && change.name == name) return true;
    return false;
}

TEST(ChangeWait, ReportsEachKindOfChangeWithTheEntryName) {
    // before runs ahead of the watch, so what it does is not reported; change runs after Watch.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> before;
        std::function<void(const fs::path&)> change;
        std::uint32_t kind;
    };
    const Case cases[] = {
        {"created", [](const fs::path&) {}, [](const fs::path& f) { Touch(f / "entry"); }, platform::kEntryCreated},
        {"written", [](const fs::path& f) { Touch(f / "entry"); }, [](const fs::path& f) { Touch(f / "entry"); },
         platform::kFileWritten},
        {"modified, still open", [](const fs::path& f) { Touch(f / "entry"); },
         [](const fs::path& f) {
             // Appends without truncating and flushes while the file is still open; whatever the
             // close at the end of the lambda reports must be filtered out, since only
             // kFileModified is asked for.
             std::ofstream open(f / "entry", std::ios::app);
             open << "more" << std::flush;
         },
         platform::kFileModified},
        {"attributes", [](const fs::path& f) { Touch(f / "entry"); },
         [](const fs::path& f) { fs::permissions(f / "entry", fs::perms::owner_read); },
         platform::kAttributesChanged},
        {"deleted", [](const fs::path& f) { Touch(f / "entry"); }, [](const fs::path& f) { fs::remove(f / "entry"); },
         platform::kEntryDeleted},
        {"moved out", [](const fs::path& f) { Touch(f / "entry"); },
         [](const fs::path& f) { fs::rename(f / "entry", f.parent_path() / "elsewhere"); }, platform::kEntryMovedOut},
        {"moved in", [](const fs::path& f) { Touch(f.parent_path() / "entry"); },
         [](const fs::path& f) { fs::rename(f.parent_path() / "entry", f / "entry"); }, platform::kEntryMovedIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh temporary host per case, so no case sees another case's entry.
        testsupport::TempHost host;
        const fs::path folder = host.Folder() / "watched";
        fs::create_directories(folder);
        c.before(folder);
        ChangeWait wait;
        ASSERT_TRUE(wait.IsOpen());
        ASSERT_TRUE(wait.Watch(folder.string(), c.kind));
        c.change(folder);
        // Drain is called right after the change, with no sleep in between.
        const auto changes = wait.Drain();
        EXPECT_TRUE(Saw(changes, c.kind, "entry"));
        // Masking out the asked kind must leave nothing: no reported change may carry a kind that
        // was not asked for.
        for (const FolderChange& change : changes) EXPECT_EQ(change.kinds & ~c.kind, 0u) << change.name;
    }
}

TEST(ChangeWait, NothingQueuedDrainsNothingAndAMissingFolderCannotBeWatched) {
    testsupport::TempHost host;
    ChangeWait wait;
    // Watching an existing folder succeeds and, with nothing changed in it, drains no change.
    EXPECT_TRUE(wait.Watch(host.Folder().string(), platform::kEntryCreated));
    EXPECT_TRUE(wait.Drain().empty());
    EXPECT_FALSE(wait.Watch((host.Folder() / "missing").string(), platform::kEntryCreated));
}

TEST(ChangeWait, AFolderRemovedEndsItsWatch) {
    testsupport::TempHost host;
    const fs::path folder = host.Folder() / "watched";
    fs::create_directories(folder);
    ChangeWait wait;
    ASSERT_TRUE(wait.Watch(folder.string(), platform::kEntryCreated));
    // fs::remove can delete the folder only because it is empty.
    fs::remove(folder);
    // The gone-folder report carries an empty name.
    EXPECT_TRUE(Saw(wait.Drain(), platform::kWatchedFolderGone, ""));
}

TEST(ChangeWait, ASleeperWakesOnAChangeMadeByAnotherProcess) {
    testsupport::TempHost host;
    // Shared with the sleeper: one that never wakes is left behind with it.
    const auto wait = std::make_shared<ChangeWait>();
    ASSERT_TRUE(wait->Watch(host.Folder().string(), platform::kEntryCreated));
    const auto woke = std::make_shared<std::promise<void>>();
    // The sleeper only sleeps and signals; the draining is done on this thread after the join.
    std::thread sleeper([wait, woke] {
        wait->Sleep();
        woke->set_value();
    });
    const std::string file = (host.Folder() / "from-child").string();
    char* const argv[] = {const_cast<char*>("touch"), const_cast<char*>(file.c_str()), nullptr};
    pid_t child = 0;
    // The file is made by a separate process, so the wake cannot come from a change this process
    // made.
    EXPECT_EQ(posix_spawn(&child, "/usr/bin/touch", nullptr, nullptr, argv, environ), 0);
    int status = 0;
    // Waiting for touch to end makes sure the file exists before the wait for the sleeper starts.
    if (child > 0) waitpid(child, &status, 0);
    if (woke->get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // A join would block for good on a sleeper that never wakes, so it is detached; its shared
        // captures keep the wait and the promise alive.
        sleeper.detach();
        FAIL() << "the sleeper did not wake";
    }
    sleeper.join();
    // Sleep must leave the change queued for Drain.
    EXPECT_TRUE(Saw(wait->Drain(), platform::kEntryCreated, "from-child"));
}

}  // namespace
