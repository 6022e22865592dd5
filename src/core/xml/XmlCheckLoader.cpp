#include "core/xml/XmlCheckLoader.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

// The check object's bytes, placed in the read-only data by the assembler;
// the build passes its path.
#ifndef ORVALIN_XML_CHECK_OBJECT
#error "ORVALIN_XML_CHECK_OBJECT must name the XML check object to embed"
#endif
asm(".pushsection .rodata.orvalin_xml_check_object,\"a\",@progbits\n"
    ".balign 64\n"
    ".globl orvalin_xml_check_object_begin\n"
    ".hidden orvalin_xml_check_object_begin\n"
    "orvalin_xml_check_object_begin:\n"
    ".incbin \"" ORVALIN_XML_CHECK_OBJECT "\"\n"
    ".globl orvalin_xml_check_object_end\n"
    ".hidden orvalin_xml_check_object_end\n"
    "orvalin_xml_check_object_end:\n"
    ".popsection\n");
extern "C" const std::byte orvalin_xml_check_object_begin[];
extern "C" const std::byte orvalin_xml_check_object_end[];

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
  void release() { fd_ = -1; }

 private:
  int fd_;
};

// The dynamic loader trusts an object's headers: a segment said to reach
// past the end of the file faults inside it. So the loader is handed only
// bytes whose loaded segments all lie within them.
std::optional<std::string> notAnObject(std::span<const std::byte> object) {
  Elf64_Ehdr eh;
  if (object.size() < sizeof eh) return "the object is too short";
  std::memcpy(&eh, object.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_type != ET_DYN || eh.e_phentsize != sizeof(Elf64_Phdr))
    return "the object is not a shared object of this machine";
  const uint64_t size = object.size();
  if (eh.e_phoff > size || eh.e_phnum > (size - eh.e_phoff) / sizeof(Elf64_Phdr))
    return "the object is cut short";
  for (uint16_t i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    std::memcpy(&ph, object.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
    if (ph.p_type == PT_LOAD && (ph.p_offset > size || ph.p_filesz > size - ph.p_offset))
      return "the object is cut short";
  }
  return std::nullopt;
}

std::span<const std::byte> replacement;
bool replaced = false;

}  // namespace

OrvalinXmlCheckFn loadXmlCheck(std::span<const std::byte> object) {
  if (std::optional<std::string> why = notAnObject(object)) throw XmlCheckUnavailable(kCannot + *why);
  // An anonymous file: nothing is written to disk, nothing outlives the process.
  Descriptor fd(::memfd_create("orvalin-xml-check", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (fd.get() < 0) throw XmlCheckUnavailable(systemError("memfd_create"));
  for (size_t done = 0; done < object.size();) {
    ssize_t n = ::write(fd.get(), object.data() + done, object.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw XmlCheckUnavailable(systemError("writing the object"));
    done += static_cast<size_t>(n);
  }
  // Sealed, the file can no longer change under the loader.
  if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    throw XmlCheckUnavailable(systemError("sealing the object"));
  const std::string path = "/proc/self/fd/" + std::to_string(fd.get());
  ::dlerror();
  // Never closed: the parser's static state lives as long as the process.
  void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    throw XmlCheckUnavailable(kCannot + (why != nullptr ? why : "dlopen failed"));
  }
  // The loader knows a loaded object by its path: were the descriptor's
  // number reused, the next object opened through it would be taken for
  // this one. Kept open, the number stays this object's.
  fd.release();
  auto abi = reinterpret_cast<OrvalinXmlCheckAbiFn>(::dlsym(handle, ORVALIN_XML_CHECK_ABI_SYMBOL));
  auto check = reinterpret_cast<OrvalinXmlCheckFn>(::dlsym(handle, ORVALIN_XML_CHECK_SYMBOL));
  if (abi == nullptr || check == nullptr)
    throw XmlCheckUnavailable(kCannot + "the object has no XML check entry point");
  if (int version = abi(); version != ORVALIN_XML_CHECK_ABI)
    throw XmlCheckUnavailable(kCannot + "the object speaks interface " + std::to_string(version) +
                              ", not " + std::to_string(int{ORVALIN_XML_CHECK_ABI}));
  return check;
}

std::span<const std::byte> builtInXmlCheckObject() {
  return {orvalin_xml_check_object_begin,
          static_cast<size_t>(orvalin_xml_check_object_end - orvalin_xml_check_object_begin)};
}

void replaceBuiltInXmlCheckObject(std::span<const std::byte> object) {
  replacement = object;
  replaced = true;
}

OrvalinXmlCheckFn builtInXmlCheck() {
  static std::once_flag once;
  static OrvalinXmlCheckFn check = nullptr;
  static std::optional<std::string> failure;
  std::call_once(once, [] {
    try {
      check = loadXmlCheck(replaced ? replacement : builtInXmlCheckObject());
    } catch (const XmlCheckUnavailable& e) {
      failure = e.what();
    }
  });
  if (failure) throw XmlCheckUnavailable(*failure);
  return check;
}

}  // namespace orvalin::xml
