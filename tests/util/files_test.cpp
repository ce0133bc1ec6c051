#include "util/files.h"

#include <gtest/gtest.h>

#include "helpers.h"

namespace fs = std::filesystem;

namespace {

bool hasPartFile(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().string().ends_with(REPLACEMENT_SUFFIX)) return true;
    return false;
}

}  // namespace

// A replacement puts the whole new file in place, or leaves the old one and
// nothing beside it.
TEST(FileReplacement, WholeOrNotAtAll) {
    TempDir dir;
    std::string target = (dir / "data.bin").string(), why;
    ASSERT_TRUE(replaceFile(target, "old", why)) << why;
    ASSERT_TRUE(replaceFile(target, "new bytes", why)) << why;
    EXPECT_EQ(readFile(target), "new bytes");

    // Given up half-way: the target keeps what it had.
    FileReplacement file;
    ASSERT_TRUE(beginReplacement(file, target, why)) << why;
    file.stream << "half of it";
    EXPECT_EQ(readFile(target), "new bytes");
    abandonReplacement(file);
    EXPECT_EQ(readFile(target), "new bytes");
    EXPECT_FALSE(hasPartFile(dir.path));

    struct {
        const char* name;
        std::string target;
        const char* reason;
    } refusals[] = {
        {"a folder", dir.path.string(), "it is a folder"},
        {"a missing folder", (dir / "no/such/file.bin").string(), "No such file or directory"},
        {"a full disk", "/dev/full", "No space left on device"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        why.clear();
        EXPECT_FALSE(replaceFile(r.target, std::string(100000, 'x'), why));
        EXPECT_EQ(why, r.reason);
        EXPECT_FALSE(hasPartFile(dir.path));
    }
    EXPECT_EQ(readFile(target), "new bytes");
}

// A link stays a link: the file it points to is replaced.
TEST(FileReplacement, ReplacesWhereALinkPoints) {
    TempDir dir;
    std::string why;
    writeFile(dir / "real.bin", "old");
    fs::create_symlink(dir / "real.bin", dir / "link.bin");
    ASSERT_TRUE(replaceFile((dir / "link.bin").string(), "new", why)) << why;
    EXPECT_TRUE(fs::is_symlink(dir / "link.bin"));
    EXPECT_EQ(readFile(dir / "real.bin"), "new");
}
