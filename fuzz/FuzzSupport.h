#pragma once
// What the fuzz targets share: a Qt application object for the code that
// asks for one, a private folder for the files a reader must load from disk,
// and a check that turns a broken property into a crash the fuzzer keeps.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace qzfuzz {

// Creates the QCoreApplication once; call it from LLVMFuzzerInitialize.
void initApplication();

// A folder (mode 0700) that lives as long as the process.
QString tempDir();

// Writes bytes to a file of that name in tempDir() and returns its path.
QString writeTempFile(const QString& name, const QByteArray& bytes);

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Prints the failed property and aborts.
[[noreturn]] void fail(const char* file, int line, const char* condition, const QString& detail);

} // namespace qzfuzz

#define QZ_FUZZ_CHECK(cond, detail)                                                                       \
    do {                                                                                                  \
        if (!(cond))                                                                                      \
            ::qzfuzz::fail(__FILE__, __LINE__, #cond, (detail));                                          \
    } while (0)
