#include "regedit/mapped_pages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "regedit/hive_check.h"
#include "regedit_run.h"

namespace {

using regedit::HiveCheck;
using regedit::MappedPages;

constexpr size_t KIB = 1024, MIB = 1024 * KIB;

// Whether the page holding `at` is mapped in this process (/proc/self/pagemap,
// bit 63), as opposed to merely being in the page cache.
bool mapped(const char* at) {
    const long page = sysconf(_SC_PAGESIZE);
    const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    uint64_t entry = 0;
    const off_t index = static_cast<off_t>(reinterpret_cast<uintptr_t>(at) / static_cast<uintptr_t>(page));
    const bool read_it = pread(fd, &entry, sizeof entry, index * static_cast<off_t>(sizeof entry)) == sizeof entry;
    close(fd);
    return !read_it || (entry >> 63) != 0;
}

// A file of `size` bytes mapped as the import maps user.reg, every page read once.
class MappedFile {
public:
    MappedFile(const regedit_test::Scratch& scratch, const std::string& bytes) : bytes_(bytes) {
        const std::string path = scratch.put("user.reg", bytes);
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        map_ = mmap(nullptr, bytes.size(), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        close(fd);
    }
    ~MappedFile() {
        if (map_ != MAP_FAILED) munmap(map_, bytes_.size());
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool ok() const { return map_ != MAP_FAILED; }
    std::string_view text() const { return {static_cast<const char*>(map_), bytes_.size()}; }
    // True when the mapping still reads as the file's bytes.
    bool intact() const { return text() == bytes_; }

private:
    std::string bytes_;
    void* map_ = MAP_FAILED;
};

// Bytes that differ from page to page, so that a page read back wrong shows.
std::string patterned(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i / 4096 + i) % 26);
    return bytes;
}

// Passes over a mapped file let go of the pages behind them, a step at a
// time; the bytes still read as they were (the pages come back from the page
// cache). What else goes with them is the kernel's affair: a large folio of
// the page cache is mapped and let go whole.
TEST(RegeditMappedPages, PassesLetGoOfThePagesBehindThem) {
    regedit_test::Scratch scratch;
    MappedFile file(scratch, patterned(4 * MIB));
    ASSERT_TRUE(file.ok());
    const std::string_view text = file.text();
    const MappedPages pages(text);
    ASSERT_EQ(pages.step(), 64 * KIB);  // a 128th of 4 MiB is less than the least step

    size_t released = 0;
    pages.passed(released, 64 * KIB - 1);
    EXPECT_EQ(released, 0u) << "less than a step";
    EXPECT_TRUE(mapped(text.data()));

    struct Case {
        const char* what;
        size_t released, at;  // the pass, as passed(released, at)
        size_t let_go;        // a byte whose page goes
        size_t released_after;
    };
    const Case cases[] = {
        {"a step and more", 0, MIB + 100, 0, MIB + 100},
        {"from within a page", MIB + 100, 2 * MIB + 5, MIB + 4096, 2 * MIB + 5},
        {"past the end", 3 * MIB, 5 * MIB, 4 * MIB - 1, 4 * MIB},
    };
    for (const Case& c : cases) {
        released = c.released;
        pages.passed(released, c.at);
        EXPECT_EQ(released, c.released_after) << c.what;
        EXPECT_FALSE(mapped(text.data() + c.let_go)) << c.what;
    }
    EXPECT_TRUE(file.intact());
}

// Only pages of the mapping itself are ever let go: memory of the program's
// own would be lost (zeroed), so a piece outside the mapping, or any piece
// when nothing was mapped, is left alone.
TEST(RegeditMappedPages, MemoryOutsideTheMappingIsLeftAlone) {
    regedit_test::Scratch scratch;
    MappedFile file(scratch, patterned(MIB));
    ASSERT_TRUE(file.ok());
    const std::string own = patterned(MIB);
    const MappedPages pages(file.text());
    const MappedPages none;
    EXPECT_EQ(none.step(), 0u);

    pages.passed(own);
    none.passed(own);
    size_t released = 0;
    none.passed(released, own.size());
    EXPECT_EQ(released, 0u);
    EXPECT_EQ(own, patterned(MIB));

    // A piece that begins in the mapping and runs past its end is not its own either.
    pages.passed(std::string_view(file.text().data() + MIB / 2, MIB));
    EXPECT_TRUE(mapped(file.text().data() + MIB / 2 + 8192));
    EXPECT_TRUE(file.intact());
}

// The check of a large file in pieces, letting go behind each piece, still
// finds a fault on its last line, and only there.
TEST(RegeditMappedPages, TheCheckInPiecesLetsGoAndStillFindsAFault) {
    std::string good = "WINE REGISTRY Version 2\n\n#arch=win64\n\n";
    for (int key = 0; good.size() < 3 * MIB; ++key) {
        good += "[Bulk\\\\" + std::to_string(key) + "] 1\n#time=1\n\"v\"=\"value\"\n\"w\"=dword:00000001\n\n";
    }
    const std::pair<std::string, bool> cases[] = {
        {good, true},
        {good + "[Bad] 1\n\"w\"=dword:\n", false},
    };
    for (const auto& [bytes, readable] : cases) {
        regedit_test::Scratch scratch;
        MappedFile file(scratch, bytes);
        ASSERT_TRUE(file.ok());
        HiveCheck check(file.text(), 3, MappedPages(file.text()));
        EXPECT_EQ(check.wait(), readable);
        EXPECT_TRUE(file.intact());
    }
}

}  // namespace
