/*
 * Feeds one archive member to libzip through a callback source, either from a buffer prepared
 * beforehand or by streaming the file. libzip's commands arrive in callback and go on to handle;
 * the first stat or open runs prepare, which fetches the data through the hooks and settles the
 * method. A streamed file is opened, read and, at close, compared with its state at opening.
 * Errors are kept in error_, where libzip fetches them with its own command. The object is the
 * callback's state, so it must outlive the libzip source.
 */
#include "zip_file_source.h"

#include "long_path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vd {

namespace {

// How much of a streamed file is read between two idle calls.
constexpr uint64_t idleEvery = 4u << 20;

// Runs a hook; libzip is C, so nothing may be thrown through it.
template <typename Fn> bool runHook(const Fn& fn) {
    try {
        fn();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// Tries the item without keeping anything of it: a file is really opened, a link's target really
// read, while a folder only has its type checked. reason is set only when the result is false.
bool CanReadItem(const ZipPrepareSource& source, std::string& reason) {
    int systemError = 0;
    struct stat st {};
    if (source.kind == ZipItemKind::File) {
        int fd = OpenRegularFile(source.path, st, systemError);
        if (fd >= 0)
            close(fd);
    } else if (StatLongPath(source.path, st, false) != 0) {
        systemError = errno;
    } else if (source.kind == ZipItemKind::Folder) {
        systemError = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    } else {
        std::string target;
        // An item that is no longer a link counts as EINVAL; otherwise errno is taken right after
        // the failed read of the target.
        systemError = !S_ISLNK(st.st_mode)                     ? EINVAL
                      : !ReadLinkLongPath(source.path, target) ? errno
                                                               : 0;
    }
    if (systemError == 0)
        return true;
    reason = ZipReadFailure(systemError, source.kind);
    return false;
}

ZipFileSource::ZipFileSource(ZipPrepareSource source, const ZipFileSourceHooks& hooks, size_t slot)
    : source_(std::move(source)), hooks_(hooks), slot_(slot) {
    zip_error_init(&error_);
}

// The descriptor is still open here if libzip never sent the close command.
ZipFileSource::~ZipFileSource() {
    if (fd_ >= 0)
        close(fd_);
    zip_error_fini(&error_);
}

zip_source_t* ZipFileSource::create(zip_error_t* error) {
    return zip_source_function_create(&ZipFileSource::callback, this, error);
}

zip_int64_t ZipFileSource::callback(void* state, void* data, zip_uint64_t length,
                                    zip_source_cmd_t command) {
    return static_cast<ZipFileSource*>(state)->handle(data, length, command);
}

// Records an error for both sides, error_ for libzip and failure_ as text, and returns -1 so that
// a handler can return the call directly. With a systemError of 0 the text is libzip's own.
zip_int64_t ZipFileSource::fail(int zipError, int systemError) {
    zip_error_set(&error_, zipError, systemError);
    failed_ = true;
    failure_ =
        systemError != 0 ? ZipReadFailure(systemError, source_.kind) : zip_error_strerror(&error_);
    return -1;
}

// libzip asks for the member's facts before anything else: the data is taken then, and the
// member's method set to match it before libzip looks at the method.
bool ZipFileSource::prepare() {
    if (prepared_)
        return !failed_;
    // Set before the hooks run, so that a failed preparation is not tried again. Later calls
    // answer from failed_, which a later read error sets as well.
    prepared_ = true;
    if ((hooks_.started && !runHook([&] { hooks_.started(slot_); })) ||
        !runHook([&] { data_ = hooks_.prepare(slot_); })) {
        fail(ZIP_ER_INTERNAL, 0);
        return false;
    }
    if (!data_.ok) {
        fail(data_.systemError == EINVAL ? ZIP_ER_OPEN : ZIP_ER_READ, data_.systemError);
        return false;
    }
    changedWhileRead_ = data_.changedWhileRead;
    // A deflated buffer gives false here; a streamed file follows its own store flag.
    const bool store =
        data_.form == ZipDataForm::Stored || (data_.form == ZipDataForm::Streamed && data_.store);
    bool chosen = false;
    // The hook can fail in two ways, by throwing or by returning false, and both end the member.
    if (!runHook([&] { chosen = hooks_.choose(slot_, store, data_.mtime, data_.encrypted); }) ||
        !chosen) {
        fail(ZIP_ER_INTERNAL, 0);
        return false;
    }
    return true;
}

zip_int64_t ZipFileSource::stat(void* data, zip_uint64_t length) {
    if (length < sizeof(zip_stat_t))
        return fail(ZIP_ER_INVAL, 0);
    if (!prepare())
        return -1;
    auto* out = static_cast<zip_stat_t*>(data);
    zip_stat_init(out);
    if (data_.form == ZipDataForm::Streamed) {
        struct stat st {};
        // Once the file is open, its descriptor is asked, so the size belongs to the file being
        // read even if the path now leads to another. No CRC or compressed size is given, as the
        // data has not been read yet.
        if ((fd_ >= 0 ? fstat(fd_, &st) : StatLongPath(source_.path, st, false)) != 0)
            return fail(ZIP_ER_READ, errno);
        out->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        out->size = static_cast<zip_uint64_t>(st.st_size);
        // libzip stores this as the local DOS date-time of the member.
        out->mtime = st.st_mtime;
        return sizeof(zip_stat_t);
    }
    out->valid =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME;
    out->size = data_.size;
    // For 1000 bytes deflated to 300, size is 1000 and comp_size 300; stored, both are 1000.
    // Naming the method tells libzip that the buffer is compressed already.
    out->comp_size = data_.form == ZipDataForm::Deflated ? data_.length : data_.size;
    out->comp_method = data_.form == ZipDataForm::Deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
    out->crc = data_.crc;
    out->mtime = data_.mtime;
    return sizeof(zip_stat_t);
}

zip_int64_t ZipFileSource::attributes(void* data, zip_uint64_t length) {
    if (length < sizeof(zip_file_attributes_t))
        return fail(ZIP_ER_INVAL, 0);
    mode_t mode = data_.mode;
    // data_.mode counts only after a successful preparation of buffered data; in the other cases
    // the file system is asked.
    if (!prepared_ || !data_.ok || data_.form == ZipDataForm::Streamed) {
        struct stat st {};
        if ((fd_ >= 0 ? fstat(fd_, &st) : StatLongPath(source_.path, st, false)) != 0)
            return fail(ZIP_ER_READ, errno);
        mode = st.st_mode;
    }
    auto* out = static_cast<zip_file_attributes_t*>(data);
    out->valid |= ZIP_FILE_ATTRIBUTES_HOST_SYSTEM | ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES;
    // A folder with mode 040755 gets 0x41ED0010 below.
    out->host_system = ZIP_OPSYS_UNIX;
    // The Unix mode, and for a folder also the MS-DOS folder bit, as Info-ZIP writes them: readers
    // on other systems look only at the latter.
    out->external_file_attributes =
        (static_cast<zip_uint32_t>(mode) << 16) | (S_ISDIR(mode) ? 0x10u : 0u);
    // libzip sets these bits from the level only when it deflates a member itself.
    if (prepared_ && data_.ok && data_.form == ZipDataForm::Deflated) {
        out->valid |= ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
        out->general_purpose_bit_flags = hooks_.deflateFlags;
        // Limits the change to bits 1 and 2, so the member's other flags stay as libzip sets them.
        out->general_purpose_bit_mask = 0x0006;
    }
    return sizeof(zip_file_attributes_t);
}

zip_int64_t ZipFileSource::read(void* data, zip_uint64_t length) {
    if (data_.form != ZipDataForm::Streamed) {
        // With 30 bytes left, a request for 100 gets 30 and the next one 0, which libzip takes as
        // the end.
        const size_t n =
            static_cast<size_t>(std::min<zip_uint64_t>(length, data_.length - position_));
        if (n == 0)
            return 0; // a folder has no buffer at all
        std::memcpy(data, data_.buffer.get() + position_, n);
        position_ += n;
        return static_cast<zip_int64_t>(n);
    }
    // Checked before reading, so the hook runs between two reads once at least 4 MiB have passed
    // since its last run. If it throws, the read fails.
    if (sinceIdle_ >= idleEvery) {
        sinceIdle_ = 0;
        if (hooks_.idle && !runHook(hooks_.idle))
            return fail(ZIP_ER_INTERNAL, 0);
    }
    for (;;) {
        ssize_t n = ::read(fd_, data, length);
        if (n >= 0) {
            sinceIdle_ += static_cast<uint64_t>(n);
            return n;
        }
        if (errno != EINTR)
            return fail(ZIP_ER_READ, errno);
    }
}

void ZipFileSource::closeFile() {
    if (fd_ < 0)
        return;
    struct stat opened {};
    // Only the size and the modification time were kept at opening; the other fields stay zero.
    opened.st_size = openedSize_;
    opened.st_mtim = openedTime_;
    struct stat after {};
    // The flag is only ever raised here, so a change already noticed during preparation is kept.
    if (fstat(fd_, &after) == 0 && ChangedSince(opened, after))
        changedWhileRead_ = true;
    close(fd_);
    fd_ = -1;
}

zip_int64_t ZipFileSource::handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
    case ZIP_SOURCE_OPEN: {
        if (!prepare())
            return -1;
        if (data_.form != ZipDataForm::Streamed) {
            // The buffer goes when libzip closes the member; it never reopens one.
            if (!data_.buffer && data_.length > 0)
                return fail(ZIP_ER_INTERNAL, 0);
            bool marked = true;
            if (data_.encrypted &&
                (!runHook([&] { marked = hooks_.markEncrypted(slot_); }) || !marked))
                return fail(ZIP_ER_INTERNAL, 0);
            position_ = 0;
            return 0;
        }
        int systemError = 0;
        struct stat st {};
        fd_ = OpenRegularFile(source_.path, st, systemError);
        if (fd_ < 0)
            return fail(ZIP_ER_OPEN, systemError);
        // Kept for closeFile, which compares them with the file's state after reading.
        openedSize_ = st.st_size;
        openedTime_ = st.st_mtim;
        sinceIdle_ = 0;
        return 0;
    }
    case ZIP_SOURCE_READ:
        return read(data, length);
    case ZIP_SOURCE_CLOSE:
        closeFile();
        // Frees the member's memory as soon as it is written, not when the whole archive is done.
        data_.buffer.reset();
        return 0;
    case ZIP_SOURCE_STAT:
        return stat(data, length);
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES:
        return attributes(data, length);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, length);
    // Nothing is deleted here: the object belongs to whoever made it, and its destructor cleans
    // up.
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
    default:
        // Bypasses fail, so an unsupported command leaves failed_ and failure_ alone and does not
        // spoil the member.
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace vd
