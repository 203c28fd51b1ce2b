#pragma once
// The list behind the layer's collections (parameters, field and index
// definitions): items owned in order, found by position or by name without
// regard to case, with the class library's list-index error.

#include "Exception.h"

#include <QString>

#include <memory>
#include <vector>

namespace plat::detail {

template <class T> class OwnedList {
public:
    int count() const { return int(items_.size()); }
    bool empty() const { return items_.empty(); }

    T* at(int index) const
    {
        if (index < 0 || index >= count())
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
        return items_[size_t(index)].get();
    }

    T* append(std::unique_ptr<T> item)
    {
        items_.push_back(std::move(item));
        return items_.back().get();
    }

    void erase(int index)
    {
        at(index);
        items_.erase(items_.begin() + index);
    }

    std::unique_ptr<T> take(const T* item)
    {
        const int i = indexOf(item);
        if (i < 0)
            return nullptr;
        std::unique_ptr<T> out = std::move(items_[size_t(i)]);
        items_.erase(items_.begin() + i);
        return out;
    }

    void clear() { items_.clear(); }

    int indexOf(const T* item) const
    {
        for (int i = 0; i < count(); ++i)
            if (items_[size_t(i)].get() == item)
                return i;
        return -1;
    }

    // The first item whose name (nameOf(item)) equals name without regard
    // to case.
    template <class NameOf> int indexOfName(const QString& name, NameOf nameOf) const
    {
        for (int i = 0; i < count(); ++i)
            if (nameOf(*items_[size_t(i)]).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<std::unique_ptr<T>> items_;
};

} // namespace plat::detail
