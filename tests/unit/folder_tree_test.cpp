#include "folder_tree.h"

#include "e2e.h"
#include "folders.h"
#include "temp_folder.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

namespace {
// Bits that a row combines. With 0 the tree is a real folder, named with its trailing backslash,
// deleted recursively, with attributes left as they are.
enum : unsigned {
    kNoTrailingBackslash = 1,
    kNotRecursive = 2,
    kClearAttributes = 4,
    kTreeIsLink = 8, // the folder to delete is itself a link to the target
    kNoTree = 16,    // nothing stands at the folder's path
};

// One row of the deletion table: what to build, how to call DeleteFolderTree, and what must be
// left. If removed is true, stays is empty, because nothing can be left inside a folder that is
// gone.
struct TreeCase {
    const char* what;
    unsigned flags;
    const wchar_t* pattern;
    std::vector<TreeItem> items;
    std::set<std::wstring> stays; // exactly what is left inside the tree
    bool removed;                 // the tree folder itself goes
};

// The first list is taken by value, so appending leaves the caller's list alone. The order is
// kept, and with it the rule of these lists that a folder comes before what lies in it.
std::vector<TreeItem> Join(std::vector<TreeItem> a, const std::vector<TreeItem>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The folders above a file of LongChain and the file itself, as TreeContents
// lists them.
std::set<std::wstring> ChainLeft(const std::vector<TreeItem>& chain) {
    std::set<std::wstring> left;
    // A folder gets a trailing backslash and a file does not, so a folder "a" is expected as "a\"
    // and the set can be compared directly with a listing.
    for (const TreeItem& item : chain)
        left.insert(item.kind == Item::Folder ? item.path + L"\\" : item.path);
    return left;
}

std::string Listed(const std::set<std::wstring>& paths) {
    std::string text;
    for (const std::wstring& p : paths)
        text += " [" + Utf8(p) + "]";
    return text.empty() ? " (nothing)" : text;
}

// Stands behind the links. A deletion that went through a link instead of removing the link itself
// would take these away.
const std::vector<TreeItem> kTargetItems = {
    {L"keep.txt", Item::File}, {L"sub", Item::Folder}, {L"sub\\deep.txt", Item::File}};
const std::vector<TreeItem> kOutsideItems = {
    {L"Tree.txt", Item::File}, {L"x", Item::Folder}, {L"x\\y.txt", Item::File}};
} // namespace

TEST(DeleteFolderTree, RemovesWhatItCanAndNothingOutsideOrBehindALink) {
    const std::vector<TreeItem> readOnlyChain = LongChain(L'a', 5, Item::ReadOnlyFile);
    const TreeCase cases[] = {
        {"deep tree, files at every level, odd names",
         0,
         L"*.*",
         {{L"a", Item::Folder},
          {L"a\\b", Item::Folder},
          {L"a\\b\\c", Item::Folder},
          {L"a\\b\\c\\d", Item::Folder},
          {L"top.bin", Item::File},
          {L"a\\one.txt", Item::File},
          {L"a\\b\\READ ME.txt", Item::File},
          {L"a\\b\\c\\NOEXT", Item::File},
          {L"a\\b\\c\\d\\x.y.z", Item::File},
          {L"a\\b\\c\\d\\WIN.B~K", Item::File},
          {L"empty", Item::Folder}},
         {},
         true},
        {"hidden and system files, hidden folder",
         0,
         L"*.*",
         {{L"h.txt", Item::HiddenFile},
          {L"s.sys", Item::SystemFile},
          {L"hid", Item::HiddenFolder},
          {L"hid\\h2.txt", Item::HiddenFile}},
         {},
         true},
        {"read-only file deep keeps only its chain",
         0,
         L"*.*",
         {{L"a", Item::Folder},
          {L"a\\b", Item::Folder},
          {L"a\\b\\c", Item::Folder},
          {L"a\\b\\c\\ro.txt", Item::ReadOnlyFile},
          {L"a\\b\\c\\z.txt", Item::File},
          {L"a\\b\\side.txt", Item::File},
          {L"a\\x", Item::Folder},
          {L"a\\x\\y.txt", Item::File},
          {L"top.txt", Item::File}},
         {L"a\\", L"a\\b\\", L"a\\b\\c\\", L"a\\b\\c\\ro.txt"},
         false},
        {"file in use stays",
         0,
         L"*.*",
         {{L"a", Item::Folder},
          {L"a\\open.txt", Item::OpenFile},
          {L"a\\other.txt", Item::File},
          {L"b", Item::Folder},
          {L"b\\f.txt", Item::File}},
         {L"a\\", L"a\\open.txt"},
         false},
        {"empty folder", 0, L"*.*", {}, {}, true},
        {"folder named without trailing backslash",
         kNoTrailingBackslash,
         L"*.*",
         {{L"a", Item::Folder}, {L"a\\f.txt", Item::File}},
         {},
         true},
        {"paths beyond MAX_PATH",
         0,
         L"*.*",
         Join(LongChain(L'a', 5, Item::File), LongChain(L'p', 4, Item::HiddenFile)),
         {},
         true},
        {"read-only file beyond MAX_PATH keeps its chain", 0, L"*.*",
         Join(readOnlyChain, LongChain(L'p', 5, Item::File)), ChainLeft(readOnlyChain), false},
        {"link inside",
         0,
         L"*.*",
         {{L"f.txt", Item::File},
          {L"lnk", Item::LinkToTarget},
          {L"sub", Item::Folder},
          {L"sub\\g.txt", Item::File}},
         {},
         true},
        // A FileLinkTo item without a target leads to a leading part of the
        // tree's own path.
        {"file links to a leading part of their own path",
         0,
         L"*.*",
         {{L"x", Item::FileLinkTo}, {L"sub", Item::Folder}, {L"sub\\y", Item::FileLinkTo}},
         {},
         true},
        {"folder is itself a link", kTreeIsLink, L"*.*", {}, {}, true},
        {"folder does not exist", kNoTree, L"*.*", {}, {}, false},
        {"not recursive: subfolders and links stay",
         kNotRecursive,
         L"*.*",
         {{L"f.txt", Item::File},
          {L"sub", Item::Folder},
          {L"sub\\g.txt", Item::File},
          {L"lnk", Item::LinkToTarget}},
         {L"sub\\", L"sub\\g.txt", L"lnk\\"},
         false},
        {"attributes cleared first: read-only goes too",
         kClearAttributes,
         L"*.*",
         {{L"ro.txt", Item::ReadOnlyFile},
          {L"a", Item::Folder},
          {L"a\\ro2.txt", Item::ReadOnlyFile},
          {L"a\\h.txt", Item::HiddenFile}},
         {},
         true},
        {"pattern selects the files and folders it names",
         0,
         L"*.log",
         {{L"a.log", Item::File},
          {L"b.txt", Item::File},
          {L"sub", Item::Folder},
          {L"sub\\c.log", Item::File},
          {L"x.log", Item::Folder},
          {L"x.log\\d.txt", Item::File},
          {L"x.log\\e.log", Item::File}},
         {L"b.txt", L"sub\\", L"sub\\c.log", L"x.log\\", L"x.log\\d.txt"},
         false},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder root(L"tree");
        ASSERT_FALSE(root.path.empty());
        const std::wstring tree = root.path + L"Tree\\", target = root.path + L"Target\\",
                           outside = root.path + L"Outside\\";
        AtScopeExit wipe{[&] { WipeTree(tree); }};
        TreeFixture fixture;
        ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
        ASSERT_TRUE(fixture.Build(target, kTargetItems, L""));
        ASSERT_TRUE(CreateDirectoryW(outside.c_str(), nullptr));
        ASSERT_TRUE(fixture.Build(outside, kOutsideItems, L""));
        if (c.flags & kTreeIsLink) {
            ASSERT_TRUE(MakeFolderLink(tree, target));
        } else if (!(c.flags & kNoTree)) {
            ASSERT_TRUE(CreateDirectoryW(tree.c_str(), nullptr));
        }
        std::vector<TreeItem> items = c.items;
        for (TreeItem& item : items)
            if (item.kind == Item::FileLinkTo) item.target = LeadingPartOf(tree);
        AtScopeExit unlink{[&] {
            for (const TreeItem& item : items)
                if (item.kind == Item::FileLinkTo) RemoveFromUnixSide(tree + item.path);
        }};
        ASSERT_TRUE(fixture.Build(tree, items, target));
        const std::set<std::wstring> targetBefore = TreeContents(target),
                                     outsideBefore = TreeContents(outside);
        const std::map<std::wstring, std::string> linkedBefore = LinkedFiles(items);

        const std::wstring asked =
            (c.flags & kNoTrailingBackslash) ? NoTrailingBackslash(tree) : tree;
        const bool result = DeleteFolderTree(asked, c.pattern, !(c.flags & kNotRecursive),
                                             (c.flags & kClearAttributes) != 0);
        fixture.Release();

        EXPECT_EQ(TreeContents(target), targetBefore) << "a link's target lost files";
        EXPECT_EQ(TreeContents(outside), outsideBefore);
        EXPECT_EQ(LinkedFiles(items), linkedBefore) << "a link's target was changed";
        if (c.flags & kNoTree) {
            EXPECT_FALSE(result);
            EXPECT_TRUE(NothingAt(tree));
            continue;
        }
        // The result is whether the folder itself went, and nothing else.
        EXPECT_EQ(result, !FolderStandsAt(tree));
        // Wine removes a link only by following it, which fails on a full
        // target; Windows removes the link. Either way the target is intact,
        // and a link that stays keeps the tree folder.
        std::set<std::wstring> stays = c.stays;
        bool removed = c.removed;
        if (c.flags & kTreeIsLink) {
            if (IsLinkAt(tree)) removed = false;
        } else if (!(c.flags & kNotRecursive)) {
            for (const TreeItem& item : items) {
                if (!IsLinkItem(item.kind) || NothingAt(tree + item.path)) continue;
                for (size_t cut = item.path.find(L'\\'); cut != std::wstring::npos;
                     cut = item.path.find(L'\\', cut + 1))
                    stays.insert(item.path.substr(0, cut + 1));
                stays.insert(IsLinkAt(tree + item.path) ? item.path + L"\\" : item.path);
                removed = false;
            }
        }
        EXPECT_EQ(result, removed);
        if (!(c.flags & kTreeIsLink)) {
            const std::set<std::wstring> left = TreeContents(tree);
            EXPECT_EQ(left, stays) << "left:" << Listed(left) << "\nexpected:" << Listed(stays);
        }
    }
}

// Beyond MAX_PATH the final path is asked another way: a file link there to
// a file as far down outside must not be followed either.
TEST(DeleteFolderTree, AFileLinkBeyondMaxPathToAFileAsDeepOutsideIsLeft) {
    TempFolder root(L"longlink");
    const std::wstring tree = root.path + L"Tree\\", outside = root.path + L"Outside\\";
    // From the Unix side: Wine's own deletion would take the link's target.
    AtScopeExit wipe{[&] { RemoveFromUnixSide(tree); }};
    ASSERT_TRUE(CreateDirectoryW(tree.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(outside.c_str(), nullptr));
    // The first five entries are the nested folders, so index 4 is the deepest one. Its path is
    // relative to the folder it is built in, which is why outside is put in front of bottom below.
    std::vector<TreeItem> deepOutside = LongChain(L'q', 5, Item::File);
    const std::wstring bottom = deepOutside[4].path + L"\\";
    deepOutside.push_back({bottom + L"keep.txt", Item::File});
    TreeFixture fixture;
    ASSERT_TRUE(fixture.Build(outside, deepOutside, L""));
    ASSERT_TRUE(fixture.Build(tree, LongChain(L'k', 5, Item::FileLinkToTarget), outside + bottom));
    const std::set<std::wstring> outsideBefore = TreeContents(outside);

    // The result is not checked, since whether the link can be removed is left open. What counts
    // is that the folder outside is the same as before.
    DeleteFolderTree(tree, L"*.*", true, false);
    EXPECT_EQ(TreeContents(outside), outsideBefore) << "the link's target went";
}

namespace {
// A tree to delete beside a folder outside it that must keep everything,
// the tree removed from the Unix side at the end, links and all.
struct TreeBesideOutside {
    explicit TreeBesideOutside(const wchar_t* tag) : root(tag) {}
    bool Make() {
        return CreateDirectoryW(tree.c_str(), nullptr) &&
               CreateDirectoryW(outside.c_str(), nullptr) &&
               fixture.Build(outside, kOutsideItems, L"");
    }
    TempFolder root;
    const std::wstring tree = root.path + L"Tree\\", outside = root.path + L"Outside\\";
    TreeFixture fixture;
    AtScopeExit wipe{[this] { RemoveFromUnixSide(tree); }};
};
} // namespace

namespace {
std::wstring g_swapTarget;
int g_swaps = 0;

// Puts a link to g_swapTarget where path stood.
void SwapForLink(const std::wstring& path) {
    if (RemoveFromUnixSide(path) && MakeUnixLink(path, g_swapTarget)) ++g_swaps;
}
} // namespace

// A file checked, or a folder listed, and then swapped for a link before it
// goes: the deletion takes the very file checked and lists the very folder
// listed, never what the name leads to afterwards.
TEST(DeleteFolderTree, WhatIsSwappedForALinkAfterItsCheckLeavesTheLinksTargetAlone) {
    const struct {
        const char* what;
        void (**hook)(const std::wstring&);
    } cases[] = {
        {"file swapped after its check", &FileCheckedHook},
        {"folder swapped after its listing", &SubfolderListedHook},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TreeBesideOutside scene(L"swap");
        const std::wstring &tree = scene.tree, &outside = scene.outside;
        ASSERT_TRUE(scene.Make());
        ASSERT_TRUE(CreateDirectoryW((tree + L"sub").c_str(), nullptr));
        ASSERT_TRUE(WriteBytes(tree + L"sub\\swapped.txt", "checked"));
        ASSERT_TRUE(WriteBytes(outside + L"swapped.txt", "not ours"));
        const std::set<std::wstring> outsideBefore = TreeContents(outside);
        g_swapTarget = c.hook == &FileCheckedHook ? outside + L"swapped.txt" : outside;
        g_swaps = 0;
        *c.hook = SwapForLink;
        AtScopeExit unhook{[&] { *c.hook = nullptr; }};

        DeleteFolderTree(tree, L"*.*", true, false);
        EXPECT_EQ(g_swaps, 1);
        EXPECT_EQ(TreeContents(outside), outsideBefore) << "the link's target lost files";
        EXPECT_EQ(ReadBytes(outside + L"swapped.txt"), "not ours") << "the link's target went";
    }
}

// A chain of 2,000 one-letter folders, as a user can make one by handle
// with no length limit (4,000 characters below the tree), a file at a few
// levels: deleted whole, on a thread with a small stack, so the walk neither
// recurses level by level nor costs more per level the deeper it goes (which
// took minutes under Wine). Far down a chain, links are no more followed than
// near the top. The bound is against a hang only.
TEST(DeleteFolderTree, AChainOfThousandsOfFoldersGoesWhole) {
    const struct {
        const char* what;
        const wchar_t* atLevel; // sh: what is made inside level $i
        bool removed;
    } cases[] = {
        {"2,000 levels, a file at three", L"case $i in 1|1000|2000) echo x > f.txt;; esac", true},
        {"2,000 levels, links to the outside deep down",
         L"case $i in 100|1999) ln -s \"$out\" dir; ln -s \"$out/keep.txt\" file;; esac", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TreeBesideOutside scene(L"chain");
        const std::wstring &tree = scene.tree, &outside = scene.outside;
        ASSERT_TRUE(scene.Make());
        ASSERT_TRUE(WriteBytes(outside + L"keep.txt", "kept"));
        const std::set<std::wstring> outsideBefore = TreeContents(outside);
        // cd -P goes down by the relative name: a logical cd hands the
        // kernel the whole path, which passes 4,096 bytes deep in the chain.
        ASSERT_TRUE(RunUnixScript(L"out=" + ShellWord(UnixPath(NoTrailingBackslash(outside))) +
                                  L"; cd -P " + ShellWord(UnixPath(tree)) +
                                  L" && for i in $(seq 2000); do mkdir a && cd -P a || exit 1; " +
                                  c.atLevel + L"; done"));
        ASSERT_FALSE(NothingAt(tree + L"a\\a\\a\\a"));

        bool removed = false;
        ASSERT_TRUE(RunOnThreadWithin(
            [&] { removed = DeleteFolderTree(tree, L"*.*", true, false); }, 60000, 256 * 1024))
            << "still deleting, or the thread did not end normally";
        EXPECT_EQ(TreeContents(outside), outsideBefore) << "a link's target lost files";
        EXPECT_EQ(ReadBytes(outside + L"keep.txt"), "kept");
        // Under Wine a link stays (it is removed only as a link); Windows
        // removes it, and the tree with it.
        if (c.removed) {
            EXPECT_TRUE(removed);
            EXPECT_TRUE(NothingAt(tree));
        }
    }
}

TEST(DeleteFolderTree, EmptyPathDeletesNothing) {
    // An empty folder path would list the current drive's root.
    TempFolder cwd(L"emptypath");
    // A witness in the current folder: if the empty path were taken as a relative one, this file
    // would be among the first to go.
    ASSERT_TRUE(WriteBytes(cwd.path + L"keep.txt", "x"));
    wchar_t old[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old);
    SetCurrentDirectoryW(cwd.path.c_str());
    // EXPECT rather than ASSERT, so a failure still reaches the line that restores the old current
    // folder. Windows does not remove a folder that is a process's current one, so cwd could not
    // be cleaned up otherwise.
    EXPECT_FALSE(DeleteFolderTree(L"", L"*.*", true, false));
    SetCurrentDirectoryW(old);
    EXPECT_EQ(ReadBytes(cwd.path + L"keep.txt"), "x");
}

TEST(FolderStandsAt, FoldersAndLinksButNotFiles) {
    TempFolder root(L"stands");
    ASSERT_TRUE(CreateDirectoryW((root.path + L"dir").c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(root.path + L"file", "x"));
    ASSERT_TRUE(CreateDirectoryW((root.path + L"target").c_str(), nullptr));
    // Set up before the link is made and run before root is destroyed, so the link is taken off
    // before the folders around it are cleaned up.
    AtScopeExit unlink{[&] { RemoveFolderLink(root.path + L"link"); }};
    ASSERT_TRUE(MakeFolderLink(root.path + L"link", root.path + L"target"));
    EXPECT_TRUE(FolderStandsAt(root.path + L"dir"));
    EXPECT_TRUE(FolderStandsAt(root.path + L"dir\\"));
    EXPECT_TRUE(FolderStandsAt(root.path + L"link"));
    EXPECT_TRUE(FolderStandsAt(root.path + L"link\\"));
    EXPECT_FALSE(FolderStandsAt(root.path + L"file"));
    // The trailing backslash must not turn a file into a folder: the answer has to come from what
    // stands there, not from how the path is spelled.
    EXPECT_FALSE(FolderStandsAt(root.path + L"file\\"));
    EXPECT_FALSE(FolderStandsAt(root.path + L"missing\\"));
}

namespace {
// Renames path aside and back; the error of the first move, 0 when it went.
DWORD MoveAsideAndBack(const std::wstring& path) {
    // The backslash has to go before the suffix is added: "dir\" must become "dir-aside" beside
    // it, not "dir\-aside", a name inside the folder being moved.
    const std::wstring aside = NoTrailingBackslash(path) + L"-aside";
    if (!MoveFileW(NoTrailingBackslash(path).c_str(), aside.c_str())) return GetLastError();
    // The old name has to be back before the caller goes on, since the same folder is used again
    // by later rows.
    MoveFileW(aside.c_str(), NoTrailingBackslash(path).c_str());
    return 0;
}
} // namespace

TEST(HoldFolder, HoldsOnlyRealFoldersAndKeepsThemInPlaceUntilReleased) {
    TempFolder root(L"hold");
    ASSERT_FALSE(root.path.empty());
    const std::wstring dir = root.path + L"dir", target = root.path + L"target",
                       link = root.path + L"link";
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(root.path + L"file", "x"));
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(target + L"\\keep.txt", "target"));
    AtScopeExit unlink{[&] { RemoveFolderLink(link); }};
    ASSERT_TRUE(MakeFolderLink(link, target));

    const struct {
        const char* what;
        std::wstring path;
        bool held;
    } cases[] = {
        {"folder", dir, true},
        {"folder with a trailing backslash", dir + L"\\", true},
        {"folder with a trailing slash", dir + L"/", true},
        {"link to a folder", link, false},
        {"link with a trailing backslash", link + L"\\", false},
        {"file", root.path + L"file", false},
        {"nothing", root.path + L"missing", false},
        {"empty path", L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // ASSERT, because the checks below make sense only if the hold came out as expected. The 3
        // is the number the folder is held under, and ReleaseFolder is given the same one.
        ASSERT_EQ(HoldFolder(3, c.path), c.held);
        if (c.held) {
            // Each row that expects a hold names dir in some spelling, so probing dir is right for
            // all of them.
            const DWORD error = MoveAsideAndBack(dir);
            EXPECT_TRUE(error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED)
                << "renaming a held folder: error " << error;
            // The folder is empty at this point, as the file made below is deleted again in every
            // round. A refusal therefore comes from the hold and not from leftover contents.
            EXPECT_FALSE(RemoveDirectoryW(dir.c_str())) << "a held folder was removed";
            // What it holds stays open to everyone.
            EXPECT_TRUE(WriteBytes(dir + L"\\inside.txt", "inside"));
            EXPECT_EQ(MoveAsideAndBack(dir + L"\\inside.txt"), 0u);
            EXPECT_TRUE(DeleteFileW((dir + L"\\inside.txt").c_str()));
        }
        // Also called for rows where nothing was held, so releasing an unused number has to be
        // harmless. The rename after it then shows that a refused path left no hold on dir.
        ReleaseFolder(3);
        EXPECT_EQ(MoveAsideAndBack(dir), 0u) << "still held after ReleaseFolder";
    }
    EXPECT_EQ(ReadBytes(target + L"\\keep.txt"), "target");

    // A number held again lets its earlier folder go.
    const std::wstring other = root.path + L"other";
    ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
    // Both holds use number 4. The second must let dir go and take other, which the two renames
    // below tell apart: the first succeeds and the second is refused.
    ASSERT_TRUE(HoldFolder(4, dir));
    ASSERT_TRUE(HoldFolder(4, other));
    EXPECT_EQ(MoveAsideAndBack(dir), 0u);
    EXPECT_NE(MoveAsideAndBack(other), 0u);
    ReleaseFolder(4);
    EXPECT_EQ(MoveAsideAndBack(other), 0u);
}

TEST(HoldSubfolder, CreatesOrHoldsAPlainFolderByItsExactNameInsideItsParent) {
    TempFolder root(L"subhold");
    ASSERT_FALSE(root.path.empty());
    const std::wstring target = root.path + L"target";
    ASSERT_TRUE(CreateDirectoryW((root.path + L"a").c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(root.path + L"file", "x"));
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    AtScopeExit unlink{[&] { RemoveFolderLink(root.path + L"link"); }};
    ASSERT_TRUE(MakeFolderLink(root.path + L"link", target));
    // The parent must be held first, because HoldSubfolder names it by its number, here 6, and not
    // by a path.
    ASSERT_TRUE(HoldFolder(6, root.path));

    const struct {
        const char* what;
        const wchar_t* name;
        bool held;
    } cases[] = {
        {"existing folder", L"a", true},
        {"missing folder, created", L"new", true},
        {"link to a folder", L"link", false},
        {"file", L"file", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Holds the child under 7 inside the folder held under 6. Keeping the numbers apart lets
        // the child be released in each round while the parent stays held.
        EXPECT_EQ(HoldSubfolder(7, 6, c.name), c.held);
        if (c.held) {
            const DWORD error = MoveAsideAndBack(Whole(root.path + c.name));
            EXPECT_TRUE(error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED)
                << "renaming a held folder: error " << error;
        }
        ReleaseFolder(7);
    }
    // A name is taken as it is, never trimmed as Win32 trims a last
    // component to its twin "a", which stays free. (Wine gives such a name a
    // mangled final path, so there it is refused as well.)
    for (const wchar_t* name : {L"a ", L"a."}) {
        SCOPED_TRACE(Utf8(name));
        // The result is not checked, as it differs between platforms. What must be true everywhere
        // is that the plain folder "a" can still be renamed afterwards.
        HoldSubfolder(7, 6, name);
        EXPECT_EQ(MoveAsideAndBack(root.path + L"a"), 0u) << "the twin was held";
        ReleaseFolder(7);
    }
    EXPECT_TRUE(TreeContents(target + L"\\").empty()) << "something was made behind the link";
    EXPECT_TRUE(IsLinkAt(root.path + L"link"));
    // Number 8 is not used for a hold in this test. The child "a" does exist, so the refusal must
    // come from the missing parent.
    EXPECT_FALSE(HoldSubfolder(7, 8, L"a")) << "a parent that is not held";
    // The root has to be released before its TempFolder is destroyed, since a held folder cannot
    // be removed.
    ReleaseFolder(6);
    // The calls above may have created these two. Win32 would trim the names to "a", so the
    // cleanup passes them through Whole as well.
    WipeTree(Whole(root.path + L"a "));
    WipeTree(Whole(root.path + L"a."));
}
