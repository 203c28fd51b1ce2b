#pragma once
// The version of our programs as an ELF note of their own, so that the
// installer can read a program's version from its file without running it
// (`readelf -n` shows it too). A program carries it with
//     QZ_VERSION_NOTE(4, 2, 0, 117);
// at namespace scope of one of its source files.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace plat {

inline constexpr const char* VersionNoteSection = ".note.quorvex.version";
inline constexpr uint32_t VersionNoteType = 1;

struct VersionNote {
    uint32_t namesz;
    uint32_t descsz;
    uint32_t type;
    char name[8];
    uint16_t version[4];
};

// The four numbers of the note in an ELF image (64-bit little-endian, as
// our programs are built); nothing when there is none or the image is not
// sound.
std::optional<std::array<uint16_t, 4>> parseVersionNote(const QByteArray& image);
// The same of a file; nothing when it cannot be read.
std::optional<std::array<uint16_t, 4>> readVersionNote(const QString& fileName);
// "major.minor.release.build", empty when there is no note.
QString versionNoteText(const QString& fileName);

} // namespace plat

// A note is exactly its bytes: clang's AddressSanitizer would pad the
// variable with a guard zone that readers of the section take for a note.
#if defined(__clang__)
#define QZ_VERSION_NOTE_UNPADDED [[clang::no_sanitize("address")]]
#else
#define QZ_VERSION_NOTE_UNPADDED
#endif

#define QZ_VERSION_NOTE(major, minor, release, build)                                                                \
    QZ_VERSION_NOTE_UNPADDED [[gnu::section(".note.quorvex.version"), gnu::used, gnu::aligned(4)]]                   \
    static const ::plat::VersionNote                                                                                  \
        qzVersionNote = {8, 8, ::plat::VersionNoteType, {'Q', 'u', 'o', 'r', 'v', 'e', 'x', 0},                     \
                         {uint16_t(major), uint16_t(minor), uint16_t(release), uint16_t(build)}}
