#!/usr/bin/env python3
"""An independent decoder of the data set's compressed streams, for the tests.

It is written from the description of the format alone (a 4-byte length,
then the code bits of an adaptive Huffman code over a 4096-byte sliding
dictionary) and shares nothing with the C++ code, so that a mistake made the
same way in both directions of the C++ coder still shows.

Usage: lzhuf_decode.py STREAM OUT [STREAM OUT ...]
Each STREAM file is decoded into OUT; a stream that cannot be decoded makes
the script print the reason and exit with 1.
"""

import sys

RING = 4096
LONGEST = 60
SHORT = 2                      # matches of this length or shorter are literals
LEAVES = 256 + LONGEST - SHORT  # 314
NODES = 2 * LEAVES - 1          # 627
TOP = NODES - 1                 # the root
REBUILD_AT = 0x8000


class Tree:
    """Frequencies, first children and parents of the adaptive code."""

    def __init__(self):
        self.freq = [0] * (NODES + 1)
        self.kid = [0] * NODES
        self.up = [0] * (NODES + LEAVES)
        for leaf in range(LEAVES):
            self.freq[leaf] = 1
            self.kid[leaf] = leaf + NODES
            self.up[leaf + NODES] = leaf
        for k in range(LEAVES - 1):
            node = LEAVES + k
            self.freq[node] = self.freq[2 * k] + self.freq[2 * k + 1]
            self.kid[node] = 2 * k
            self.up[2 * k] = node
            self.up[2 * k + 1] = node
        self.freq[NODES] = 0xFFFF
        self.up[TOP] = 0

    def rebuild(self):
        freq, kid = self.freq, self.kid
        leaves = [(freq[i], kid[i]) for i in range(NODES) if kid[i] >= NODES]
        nf = [(f + 1) // 2 for f, _ in leaves]
        nk = [s for _, s in leaves]
        for k in range(LEAVES - 1):
            f = nf[2 * k] + nf[2 * k + 1]
            end = LEAVES + k          # the list holds positions 0 .. end - 1
            at = end - 1
            while f < nf[at]:
                at -= 1
            nf.insert(at + 1, f)
            nk.insert(at + 1, 2 * k)
            assert len(nf) == end + 1
        self.freq = nf + [0xFFFF]
        self.kid = nk
        for i in range(NODES):
            s = self.kid[i]
            self.up[s] = i
            if s < NODES:
                self.up[s + 1] = i

    def count(self, symbol):
        if self.freq[TOP] == REBUILD_AT:
            self.rebuild()
        freq, kid, up = self.freq, self.kid, self.up
        node = up[symbol + NODES]
        while True:
            freq[node] += 1
            grown = freq[node]
            if grown > freq[node + 1]:
                last = node + 1
                while grown > freq[last + 1]:
                    last += 1
                freq[node], freq[last] = freq[last], grown
                a, b = kid[node], kid[last]
                kid[node], kid[last] = b, a
                up[a] = last
                if a < NODES:
                    up[a + 1] = last
                up[b] = node
                if b < NODES:
                    up[b + 1] = node
                node = last
            node = up[node]
            if node == 0:
                break


class Bits:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def one(self):
        if self.pos >= 8 * len(self.data):
            raise ValueError("the code needs bits past the end")
        byte = self.data[self.pos >> 3]
        b = (byte >> (7 - (self.pos & 7))) & 1
        self.pos += 1
        return b

    def many(self, n):
        v = 0
        for _ in range(n):
            v = (v << 1) | self.one()
        return v


def distance_prefixes():
    """For every 8-bit prefix: (upper 6 bits, code length) of the fixed code."""
    lengths = [3] + [4] * 3 + [5] * 8 + [6] * 12 + [7] * 24 + [8] * 16
    table = [None] * 256
    code, prev = 0, lengths[0]
    for value, length in enumerate(lengths):
        code <<= length - prev
        prev = length
        first = code << (8 - length)
        for i in range(first, first + (1 << (8 - length))):
            table[i] = (value, length)
        code += 1
    assert None not in table
    return table


PREFIXES = distance_prefixes()


def decode(stream):
    if len(stream) < 4:
        raise ValueError("no length field")
    n = int.from_bytes(stream[:4], "little", signed=True)
    if n < 0:
        raise ValueError("negative length")
    bits = Bits(stream[4:])
    tree = Tree()
    ring = bytearray(b" " * (RING - LONGEST) + b"\0" * LONGEST)
    at = RING - LONGEST
    out = bytearray()
    while len(out) < n:
        node = tree.kid[TOP]
        while node < NODES:
            node = tree.kid[node + bits.one()]
        symbol = node - NODES
        tree.count(symbol)
        if symbol < 256:
            out.append(symbol)
            ring[at] = symbol
            at = (at + 1) % RING
            continue
        length = symbol - 253
        i = bits.many(8)
        upper, codelen = PREFIXES[i]
        i = (i << (codelen - 2)) | bits.many(codelen - 2)
        d = upper * 64 + (i & 63)
        start = at - d - 1
        if len(out) + length > n:
            raise ValueError("a match runs past the stored length")
        for k in range(length):
            c = ring[(start + k) % RING]
            out.append(c)
            ring[at] = c
            at = (at + 1) % RING
    if (bits.pos + 7) // 8 != len(stream) - 4:
        raise ValueError("code bytes left after the last symbol")
    return bytes(out)


def main(args):
    if len(args) % 2:
        print("usage: lzhuf_decode.py STREAM OUT [STREAM OUT ...]", file=sys.stderr)
        return 2
    for src, dst in zip(args[0::2], args[1::2]):
        with open(src, "rb") as f:
            data = f.read()
        try:
            result = decode(data)
        except ValueError as e:
            print(f"{src}: {e}")
            return 1
        with open(dst, "wb") as f:
            f.write(result)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
