#include "core/xml/XmlCheckLoader.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include "core/cutil/Files.h"

// The library's path relative to the executable's directory; the build
// passes it.
#ifndef ORVALIN_XML_CHECK_PATH
#error "ORVALIN_XML_CHECK_PATH must name the XML check library relative to the executable"
#endif

namespace orvalin::xml {

namespace {

const std::string kCannot = "the XML check cannot be loaded: ";

std::string systemError(const char* what) { return kCannot + what + ": " + std::strerror(errno); }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The dynamic loader trusts a library's headers: a segment said to reach
// past the end of the file faults inside it. So it is handed only a file
// whose loaded segments all lie within it.
std::optional<std::string> notALibrary(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::string(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return std::string("not a regular file");
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  auto readAt = [fd](void* to, size_t n, uint64_t at) {
    return ::pread(fd, to, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
  };
  Elf64_Ehdr eh;
  if (size < sizeof eh || !readAt(&eh, sizeof eh, 0)) return std::string("the library is too short");
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_type != ET_DYN || eh.e_phentsize != sizeof(Elf64_Phdr))
    return std::string("not a shared library of this machine");
  if (eh.e_phoff > size || eh.e_phnum > (size - eh.e_phoff) / sizeof(Elf64_Phdr))
    return std::string("the library is cut short");
  for (uint16_t i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    if (!readAt(&ph, sizeof ph, eh.e_phoff + i * sizeof ph)) return std::string("the library is cut short");
    if (ph.p_type == PT_LOAD && (ph.p_offset > size || ph.p_filesz > size - ph.p_offset))
      return std::string("the library is cut short");
  }
  return std::nullopt;
}

// One line, whatever the loader said.
std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

std::optional<std::string> replacement;

}  // namespace

OrvalinXmlCheckFn loadXmlCheck(const std::string& path) {
  {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw XmlCheckUnavailable(kCannot + oneLine(path) + ": " + std::strerror(errno));
    if (std::optional<std::string> why = notALibrary(fd.get()))
      throw XmlCheckUnavailable(kCannot + oneLine(path) + ": " + *why);
  }
  ::dlerror();
  // Never closed: the parser's static state lives as long as the process.
  void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    throw XmlCheckUnavailable(kCannot + oneLine(why != nullptr ? why : path + ": dlopen failed"));
  }
  auto abi = reinterpret_cast<OrvalinXmlCheckAbiFn>(::dlsym(handle, ORVALIN_XML_CHECK_ABI_SYMBOL));
  auto check = reinterpret_cast<OrvalinXmlCheckFn>(::dlsym(handle, ORVALIN_XML_CHECK_SYMBOL));
  if (abi == nullptr || check == nullptr)
    throw XmlCheckUnavailable(kCannot + oneLine(path) + ": no XML check entry point");
  if (int version = abi(); version != ORVALIN_XML_CHECK_ABI)
    throw XmlCheckUnavailable(kCannot + oneLine(path) + " speaks interface " + std::to_string(version) +
                              ", not " + std::to_string(int{ORVALIN_XML_CHECK_ABI}));
  return check;
}

std::string builtInXmlCheckPath() {
  const std::optional<std::string> exe = cutil::executablePath();
  if (!exe) throw XmlCheckUnavailable(systemError("/proc/self/exe"));
  // The executable's path is the kernel's, with no link left to resolve: its
  // ".." can be taken away as text.
  return (std::filesystem::path(*exe).parent_path() / ORVALIN_XML_CHECK_PATH).lexically_normal().string();
}

void replaceBuiltInXmlCheckPath(std::string path) { replacement = std::move(path); }

OrvalinXmlCheckFn builtInXmlCheck() {
  static std::once_flag once;
  static OrvalinXmlCheckFn check = nullptr;
  static std::optional<std::string> failure;
  std::call_once(once, [] {
    try {
      check = loadXmlCheck(replacement ? *replacement : builtInXmlCheckPath());
    } catch (const XmlCheckUnavailable& e) {
      failure = e.what();
    }
  });
  if (failure) throw XmlCheckUnavailable(*failure);
  return check;
}

}  // namespace orvalin::xml
