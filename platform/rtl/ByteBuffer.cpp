/*
 * Moves a buffer's bytes into a larger block, at least doubling it so that many small appends copy
 * little.
 */
#include "ByteBuffer.h"

#include <algorithm>

namespace plat {

void ByteBuffer::grow(qsizetype least)
{
    const qsizetype capacity = std::max(least, 2 * capacity_);
    auto data = std::make_unique_for_overwrite<char[]>(size_t(capacity));
    if (size_ > 0)
        std::memcpy(data.get(), data_.get(), size_t(size_));
    data_ = std::move(data);
    capacity_ = capacity;
}

} // namespace plat
