#pragma once
// The stream compressor of the data set's compressed BLOB values.
//
// A compressed stream is the number of uncompressed bytes n (signed 32-bit,
// little-endian) followed by the code bits of the n bytes: a sliding
// dictionary of 4096 bytes (matches of 3 to 60 bytes) with an adaptive
// Huffman code of the literals and match lengths, bits written from the
// highest of each byte down, the last byte completed with zeros. Values
// compressed by earlier releases are stored in databases, so this format is
// fixed bit for bit.
//
// Expanding trusts nothing: a length that is negative or more than the code
// bytes present could give, a code that needs bits past the end, or a match
// that runs past n raise ECompressError and leave the destination as it was.
// (Without a checksum a damaged stream can still decode to other bytes of
// the right length; the caller's signature is the only further guard.)
//
// Threads: every call takes one lock of the process, so calls from several
// threads run one after another; each starts from the initial dictionary and
// code.

#include "Exception.h"

#include <QBuffer>
#include <QByteArray>
#include <QByteArrayView>

class ECompressError : public Exception {
public:
    using Exception::Exception;
};

// Compresses the source from its position to its end into the destination at
// its position; the destination ends after the stream, its position too.
// Both must be open.
void CompressStream(QBuffer& source, QBuffer& destination);
// Expands the stream at the source's position into the destination at its
// position; the destination ends after the n bytes, its position too, and the
// source's position stands after the code bytes read.
void DecompressStream(QBuffer& source, QBuffer& destination);

// The same on whole byte arrays: the compressed stream of the bytes, and the
// bytes of a compressed stream (which must hold nothing after its code).
QByteArray CompressBytes(QByteArrayView data);
QByteArray DecompressBytes(QByteArrayView stream);
