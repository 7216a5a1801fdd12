/*
 * Damages a chosen stretch of an archive or its PAR2 file in place. A run function turns the
 * file's length into an offset and a count, and DamageFile reads that stretch chunk by chunk,
 * lowers its bytes and writes them back at the same place. The two commands differ only in the
 * file, the run function and the name they report. Failures leave as FileError exceptions, so a
 * report is shown only after the whole run was written and the file closed.
 */
#include "damage_tools.h"

#include "file_utils.h"
#include "par2_tool.h"
#include "user_interface.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vd {

namespace {

// length * numerator / denominator rounded to the nearest whole number, halves to the even one,
// computed exactly.
uint64_t roundedShare(uint64_t length, unsigned numerator, unsigned denominator) {
    // The product can exceed 64 bits for a large length, hence the wider type. For a tenth, 25
    // leaves remainder 5, exactly half, and the even quotient 2 stays; 35 also leaves half, but
    // the odd 3 goes up to 4.
    const unsigned __int128 product = static_cast<unsigned __int128>(length) * numerator;
    auto quotient = static_cast<uint64_t>(product / denominator);
    const auto twiceRemainder = static_cast<uint64_t>(product % denominator) * 2;
    if (twiceRemainder > denominator || (twiceRemainder == denominator && quotient % 2 == 1))
        ++quotient;
    return quotient;
}

FileError fileError(const std::string& what, const std::string& fileName, int error) {
    return FileError(what + " \"" + fileName + "\". " + std::strerror(error));
}

// Closes the descriptor unless it was closed and checked already.
struct FileDescriptor {
    // A negative value means there is nothing to close, either because open failed or because the
    // descriptor was given up.
    int fd;
    ~FileDescriptor() {
        if (fd >= 0)
            close(fd);
    }
};

void readExactly(int fd, char* data, size_t size, off_t offset, const std::string& fileName) {
    while (size > 0) {
        // May return fewer bytes than asked for, so the loop advances by what arrived. An
        // interrupted call is simply repeated.
        ssize_t n = pread(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended early; errno is not set then, so EIO stands in for it.
        if (n <= 0)
            throw fileError("Cannot read file", fileName, n < 0 ? errno : EIO);
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
}

void writeExactly(int fd, const char* data, size_t size, off_t offset,
                  const std::string& fileName) {
    while (size > 0) {
        ssize_t n = pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw fileError("Cannot write file", fileName, n < 0 ? errno : EIO);
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
}

void report(UserInterface& ui, const char* what, uint64_t count) {
    ui.MessageOK(std::string(what) + " has been successfully damaged (" + std::to_string(count) +
                     " chars)",
                 "");
}

} // namespace

DamageRun ArchiveDamageRun(uint64_t length) {
    // A length of 1000 gives offset 99 and count 40. Up to a length of 5 the offset is -1, but the
    // count is then 0.
    return {static_cast<int64_t>(roundedShare(length, 1, 10)) - 1, roundedShare(length, 4, 100)};
}

DamageRun Par2DamageRun(uint64_t length) {
    // The count first reaches 1 at a length of 51, where offset 49 is still inside the file. A
    // length of 1000 gives bytes 49 to 58.
    return {49, roundedShare(length, 1, 100)};
}

unsigned RandomDamageAmount() {
    static std::mt19937 generator(static_cast<std::mt19937::result_type>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    static std::uniform_int_distribution<unsigned> amounts(0, 19);
    return amounts(generator);
}

uint64_t DamageFile(const std::string& fileName, DamageRun (*runFor)(uint64_t length),
                    const DamageAmount& amount) {
    // Never through a link: it could point at any file the user may write.
    FileDescriptor file{open(fileName.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW)};
    if (file.fd < 0)
        throw fileError("Cannot open file", fileName, errno);
    struct stat st {};
    // Asks the open descriptor rather than the path, so the file checked is the one that gets
    // changed.
    if (fstat(file.fd, &st) != 0)
        throw fileError("Cannot open file", fileName, errno);
    if (!S_ISREG(st.st_mode))
        throw fileError("Cannot open file", fileName, EINVAL);

    const DamageRun run = runFor(static_cast<uint64_t>(st.st_size));
    constexpr uint64_t chunkSize = uint64_t(1) << 20;
    // At most 1 MiB, whatever the run's length. An empty run gives an empty buffer and skips the
    // loop.
    std::vector<char> buffer(static_cast<size_t>(std::min(run.count, chunkSize)));
    for (uint64_t done = 0; done < run.count;) {
        const auto size = static_cast<size_t>(std::min(run.count - done, chunkSize));
        const auto offset = static_cast<off_t>(run.offset + static_cast<int64_t>(done));
        readExactly(file.fd, buffer.data(), size, offset, fileName);
        // Unsigned arithmetic makes the value wrap: 3 lowered by 5 becomes 254. The amount is
        // drawn anew for each byte.
        for (size_t i = 0; i < size; ++i)
            buffer[i] = static_cast<char>(static_cast<unsigned char>(buffer[i]) - amount());
        writeExactly(file.fd, buffer.data(), size, offset, fileName);
        done += size;
    }
    // The descriptor is given up first, so the destructor cannot close it a second time. The close
    // is checked because a write error may surface only here.
    const int fd = file.fd;
    file.fd = -1;
    if (close(fd) != 0)
        throw fileError("Cannot write file", fileName, errno);
    return run.count;
}

void DamageArchive(UserInterface& ui, const std::string& archive, const DamageAmount& amount) {
    report(ui, "Archive file", DamageFile(archive, ArchiveDamageRun, amount));
}

void DamagePar2(UserInterface& ui, const std::string& archive, const DamageAmount& amount) {
    report(ui, "PAR2 file", DamageFile(Par2FileName(archive), Par2DamageRun, amount));
}

} // namespace vd
