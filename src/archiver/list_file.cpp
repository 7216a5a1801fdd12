#include "list_file.h"

namespace vd {

bool ListFile::Create(const std::string& path) {
    Close();
    writeFailed_ = false;
    file_ = std::fopen(path.c_str(), "we");
    return file_ != nullptr;
}

void ListFile::WriteLine(const std::string& text) {
    if (!file_ || text.find_first_of("\r\n") != std::string::npos ||
        std::fputs(text.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF)
        writeFailed_ = true;
}

void ListFile::Close() {
    if (!file_)
        return;
    if (std::fflush(file_) != 0 || std::ferror(file_))
        writeFailed_ = true;
    std::fclose(file_);
    file_ = nullptr;
}

} // namespace vd
