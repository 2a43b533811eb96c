// ELF and PE programs and libraries made by the compiler, the linker and the
// signing tool, and copies of the system's own: laid in an image among junk and
// each other and scanned with the shipped patterns, each must come back at its
// place, measured to its last byte from its headers and typed; cut or
// tampered ones are refused.
#include <gtest/gtest.h>
#include <glib.h>

#include <algorithm>

#include "ModuleTestUtil.h"
#include "TestModules.h"
#include "cbr/Scanner.h"

namespace {

using testcbr::FoundFiles;
using testcbr::sha256;

using Bytes = std::vector<uint8_t>;

constexpr size_t kSector = 512;

// The COFF linker takes no ELF objects that refer to their own data, so the
// program it links keeps its data out of its code.
constexpr const char* kSource =
    "int counter = 5;\n"
    "const char message[] = \"a program made for the carving tests\";\n"
    "int start(void) { return 42; }\n"
    "int helper(int x) { return x * 3 + 1; }\n";

// Owns a temporary folder. The constructor compiles p.c into 64- and 32-bit ELF objects, with
// their .comment sections removed, and converts those to PE/COFF objects (p64.obj, p32.obj) for
// the linker's PE targets. Later commands run in the same folder and use these files.
class Programs {
 public:
  Programs() {
    testutil::writeText(dir_.file("p.c"), kSource);
    testutil::writeText(dir_.file("main.c"),
                        "#include <stdio.h>\nint main(void) { puts(\"hello from a test program\"); return 0; }\n");
    // Steps are chained with &&, so ok_ is true only if every compile and conversion succeeded.
    ok_ = testutil::run("cd '" + dir_.path() +
                        "' && gcc -O1 -c -fno-asynchronous-unwind-tables -fno-stack-protector p.c -o p.o"
                        " && objcopy -R .comment p.o coff.o && objcopy -O pe-x86-64 coff.o p64.obj"
                        " && gcc -m32 -O1 -c -fno-asynchronous-unwind-tables -fno-stack-protector p.c -o p32.o"
                        " && objcopy -R .comment p32.o coff32.o && objcopy -O pe-i386 coff32.o p32.obj"
                        " 2>&1") == 0;
  }
  bool ok() const { return ok_; }
  // Runs a shell command in the folder and returns the file it wrote.
  Bytes make(const std::string& command, const std::string& output) const {
    // A failing command gives an empty vector, which the tests assert against.
    if (testutil::run("cd '" + dir_.path() + "' && " + command + " 2>&1") != 0) return {};
    return testutil::readFile(dir_.file(output));
  }

 private:
  // Files persist between make calls. For example, the stripped-program entry writes prog, which
  // the entry after it strips again, so madePrograms' entries depend on their order.
  testutil::TempDir dir_;
  bool ok_ = false;
};

// A self-signed certificate for the signing tool.
constexpr const char* kSign =
    "openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 3650 -subj /CN=carving-test"
    " >/dev/null 2>&1 && osslsigncode sign -certs cert.pem -key key.pem ";

// A program stripped of its section table as well (as size-minded tools do):
// only the program headers tell where it ends, and it is cut there.
constexpr const char* kDropSectionTable =
    "python3 -c \"import struct\n"
    "d = bytearray(open('stripped', 'rb').read())\n"
    "phoff, = struct.unpack_from('<Q', d, 32); phent, phnum = struct.unpack_from('<HH', d, 54)\n"
    "end = phoff + phent * phnum\n"
    "for i in range(phnum):\n"
    "    off, filesz = struct.unpack_from('<Q', d, phoff + i * phent + 8)[0], struct.unpack_from('<Q', d, phoff + i * "
    "phent + 32)[0]\n"
    "    end = max(end, off + filesz)\n"
    "struct.pack_into('<Q', d, 40, 0); struct.pack_into('<HHH', d, 58, 0, 0, 0)\n"
    "open('bare', 'wb').write(d[:end])\"";

// No tool here writes big-endian ELF for this machine, so an object file has
// its headers turned to that byte order by hand; the section data is opaque.
constexpr const char* kBigEndian =
    "python3 -c \"import struct, sys\n"
    "d = bytearray(open(sys.argv[1], 'rb').read()); wide = d[4] == 2\n"
    "head = '16sHHIQQQIHHHHHH' if wide else '16sHHIIIIIHHHHHH'\n"
    "shdr = 'IIQQQQIIQQ' if wide else 'IIIIIIIIII'\n"
    "f = list(struct.unpack_from('<' + head, d, 0)); shoff, shent, shnum = f[6], f[11], f[12]\n"
    "d[5] = 2; struct.pack_into('>' + head, d, 0, bytes(d[:16]), *f[1:])\n"
    "for i in range(shnum):\n"
    "    at = shoff + i * shent; struct.pack_into('>' + shdr, d, at, *struct.unpack_from('<' + shdr, d, at))\n"
    "open(sys.argv[2], 'wb').write(d)\" ";

// name stays empty unless a case expects one. offset is set when the file is laid into the image.
struct Made {
  std::string label;
  Bytes bytes;
  std::string type;
  std::string name{};
  uint64_t offset = 0;
};

// Elements of a braced list are evaluated in order, so make commands that reuse an earlier
// command's output (prog, p.o, p32.o) see it.
std::vector<Made> madePrograms(const Programs& p) {
  return {
      {"copy of /bin/ls", p.make("cp \"$(readlink -f /bin/ls)\" ls", "ls"), "elf"},
      {"zlib, the real file behind its link",
       p.make("cp \"$(readlink -f /usr/lib/x86_64-linux-gnu/libz.so.1)\" libz.so", "libz.so"), "so", "libz.so.1"},
      {"object file", p.make("true", "p.o"), "o"},
      {"stripped program", p.make("gcc -O1 main.c -o prog && strip prog -o stripped", "stripped"), "elf"},
      {"program without section table", p.make(std::string("strip prog -o stripped && ") + kDropSectionTable, "bare"),
       "elf"},
      {"32-bit object file", p.make("true", "p32.o"), "o"},
      {"32-bit static program", p.make("ld -m elf_i386 -e start p32.o -o static32", "static32"), "elf"},
      {"big-endian object file", p.make(std::string(kBigEndian) + "p.o be.o", "be.o"), "o"},
      {"big-endian 32-bit object file", p.make(std::string(kBigEndian) + "p32.o be32.o", "be32.o"), "o"},
      {"library without a name of its own", p.make("gcc -shared -fPIC -nostdlib p.c -o libp.so", "libp.so"), "so"},
      {"library named by its linker",
       p.make("gcc -shared -fPIC -nostdlib -Wl,-soname,libcarve.so.3 p.c -o libn.so", "libn.so"), "so",
       "libcarve.so.3"},
      {"32-bit named library", p.make("ld -m elf_i386 -shared -soname libcarve32.so.1 p32.o -o libp32.so", "libp32.so"),
       "so", "libcarve32.so.1"},
      // The linker leaves its COFF symbol table after the sections.
      {"PE32+ program with symbols", p.make("ld -m i386pep --entry start p64.obj -o p.exe", "p.exe"), "exe"},
      {"PE32+ library", p.make("ld -m i386pep -s --dll --entry start p64.obj -o p.dll", "p.dll"), "dll"},
      {"PE32 program", p.make("ld -m i386pe -s --entry start p32.obj -o p32.exe", "p32.exe"), "exe"},
      {"PE32+ driver", p.make("ld -m i386pep -s --subsystem native --entry start p64.obj -o p.sys", "p.sys"), "sys"},
      {"signed PE32+ library",
       p.make("ld -m i386pep -s --dll --entry start p64.obj -o u.dll && " + std::string(kSign) +
                  "-in u.dll -out signed.dll >/dev/null",
              "signed.dll"),
       "dll"},
  };
}

TEST(ExecutableModules, RealProgramsAndLibrariesFoundWholeInAnImage) {
  Programs programs;
  ASSERT_TRUE(programs.ok());
  std::vector<Made> files = madePrograms(programs);

  // Some files follow the one before at the next sector, others after junk.
  Bytes image = testcbr::junk(3 * kSector, 1);
  uint32_t seed = 2;
  for (Made& m : files) {
    ASSERT_FALSE(m.bytes.empty()) << m.label;
    m.offset = image.size();
    image.insert(image.end(), m.bytes.begin(), m.bytes.end());
    // Pads to the next sector, then adds 0, 1 or 2 whole sectors from seed % 3, read before the
    // increment. The first gap therefore adds two sectors. Every third file follows the one before
    // at the very next sector.
    const size_t gap = (kSector - image.size() % kSector) % kSector + kSector * (seed % 3);
    const Bytes between = testcbr::junk(gap, ++seed);
    image.insert(image.end(), between.begin(), between.end());
  }

  const FoundFiles found = testcbr::scanWithShippedPatterns(image);

  for (const Made& m : files) {
    SCOPED_TRACE(m.label);
    auto it =
        std::find_if(found.files.begin(), found.files.end(), [&](const FoundFile& f) { return f.offset == m.offset; });
    ASSERT_NE(it, found.files.end());
    EXPECT_EQ(it->size, m.bytes.size());
    EXPECT_EQ(it->type(), m.type);
    EXPECT_EQ(it->name(), m.name);
    // Checks that the found range lies inside the image before it is hashed.
    ASSERT_LE(it->offset + it->size, image.size());
    EXPECT_EQ(sha256(image.data() + it->offset, it->size), sha256(m.bytes.data(), m.bytes.size()));
  }
}

// These write through .at(), so an offset past the end throws std::out_of_range instead of writing
// outside the buffer.
void putLe16(Bytes& b, size_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void putLe32(Bytes& b, size_t at, uint32_t v) {
  putLe16(b, at, static_cast<uint16_t>(v));
  putLe16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
void putLe64(Bytes& b, size_t at, uint64_t v) {
  putLe32(b, at, static_cast<uint32_t>(v));
  putLe32(b, at + 4, static_cast<uint32_t>(v >> 32));
}
uint64_t getLe(const Bytes& b, size_t at, int n) {
  uint64_t v = 0;
  // Reads n bytes from the highest address down, shifting left each time. Bytes 0x34 0x12 give
  // 0x1234.
  for (int i = n; i-- > 0;) v = v << 8 | b.at(at + static_cast<size_t>(i));
  return v;
}

template <class Change>
Bytes changed(Bytes bytes, Change change) {
  change(bytes);
  return bytes;
}

// length must not exceed bytes.size(). The callers pass smaller lengths.
Bytes cut(const Bytes& bytes, size_t length) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(length)); }

// Where the 64-bit ELF header keeps its tables, and the PE header its fields.
size_t elfSections(const Bytes& b) { return static_cast<size_t>(getLe(b, 40, 8)); }
// The MS-DOS header keeps the PE header's offset at 0x3C.
size_t peAt(const Bytes& b) { return static_cast<size_t>(getLe(b, 0x3C, 4)); }
// The 4-byte "PE\0\0" signature and the 20-byte COFF header come before the optional header. Its
// FileAlignment is at +36.
size_t peOptional(const Bytes& b) { return peAt(b) + 24; }
// The COFF header keeps the optional header's size at its offset 16 (peAt+20), and the section
// table follows the optional header. Each section's raw-data offset is at +20.
size_t peSections(const Bytes& b) { return peOptional(b) + getLe(b, peAt(b) + 20, 2); }
// In a PE32+ optional header the data directories start at 112 and take 8 bytes each. Entry 4 is
// the certificate table, at 144, whose size is 4 bytes in.
constexpr size_t kPe64Certificates = 112 + 4 * 8;

TEST(ExecutableModules, CutAndTamperedProgramsRefused) {
  Programs programs;
  ASSERT_TRUE(programs.ok());
  const Bytes so = programs.make("cp \"$(readlink -f /usr/lib/x86_64-linux-gnu/libz.so.1)\" libz.so", "libz.so");
  const Bytes object = programs.make("true", "p.o");
  const Bytes exe = programs.make("ld -m i386pep -s --entry start p64.obj -o p.exe", "p.exe");
  const Bytes signedDll = programs.make(
      "ld -m i386pep -s --dll --entry start p64.obj -o u.dll && " + std::string(kSign) +
          "-in u.dll -out s.dll >/dev/null",
      "s.dll");
  ASSERT_FALSE(so.empty());
  ASSERT_FALSE(object.empty());
  ASSERT_FALSE(exe.empty());
  ASSERT_FALSE(signedDll.empty());
  // The untouched library and program must be accepted, so each refusal below comes from its one
  // change.
  ASSERT_TRUE(testcbr::measure("so", so).accepted);
  ASSERT_TRUE(testcbr::measure("exe", exe).accepted);

  struct Case {
    std::string label;
    std::string module;
    Bytes bytes;
  };
  // ELF64 offsets used below: e_shoff at 40, e_ehsize 52, e_phentsize 54, e_shnum 60, e_shstrndx
  // 62, e_type 16, EI_CLASS at byte 4. Each section header is 64 bytes with sh_size at +32, so
  // +64+32 is the second entry's size. Setting e_shstrndx to e_shnum names an index one past the
  // last section.
  const std::vector<Case> cases = {
      {"library cut before its section table", "so", cut(so, elfSections(so) + 64)},
      {"library cut in its last loaded segment", "so", cut(so, so.size() / 2)},
      {"object file cut in its sections", "o", cut(object, elfSections(object) / 2)},
      {"section reaching past the end", "o",
       changed(object, [](Bytes& b) { putLe64(b, elfSections(b) + 64 + 32, b.size()); })},
      {"section names in no section", "o",
       changed(object, [](Bytes& b) { putLe16(b, 62, static_cast<uint16_t>(getLe(b, 60, 2))); })},
      {"program header entries of the wrong size", "so", changed(so, [](Bytes& b) { putLe16(b, 54, 32); })},
      {"header size of the other class", "so", changed(so, [](Bytes& b) { putLe16(b, 52, 52); })},
      {"ELF of no known class", "so", changed(so, [](Bytes& b) { b[4] = 3; })},
      {"core dump, no program or library", "so", changed(so, [](Bytes& b) { putLe16(b, 16, 4); })},
      {"program cut in its sections", "exe", cut(exe, exe.size() - 100)},
      {"signed library cut in its signature", "dll", cut(signedDll, signedDll.size() - 10)},
      {"signature reaching past the end", "dll",
       changed(signedDll, [](Bytes& b) { putLe32(b, peOptional(b) + kPe64Certificates + 4, 0x7FFFFFFF); })},
      {"MS-DOS program without PE header", "exe", changed(exe, [](Bytes& b) { b[peAt(b)] = 'N'; })},
      {"PE header pointer into nowhere", "exe", changed(exe, [](Bytes& b) { putLe32(b, 0x3C, 0xFFFFFFF0); })},
      {"97 sections", "exe", changed(exe, [](Bytes& b) { putLe16(b, peAt(b) + 6, 97); })},
      {"optional header of no known kind", "exe", changed(exe, [](Bytes& b) { putLe16(b, peOptional(b), 0x107); })},
      {"file alignment not a power of two", "exe",
       changed(exe, [](Bytes& b) { putLe32(b, peOptional(b) + 36, 0x300); })},
      {"section data past the end", "exe",
       changed(exe, [](Bytes& b) { putLe32(b, peSections(b) + 20, 0x7FFF0000); })},
  };
  // Only refusal is checked here. The size a wrong acceptance measured is printed to show how far
  // it reached.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const testcbr::Measured m = testcbr::measure(c.module, c.bytes);
    EXPECT_FALSE(m.accepted) << "measured " << m.size << " of " << c.bytes.size();
  }
}

}  // namespace
