#pragma once
// A list shared between threads: a vector behind a lock. Walk it under
// LockList()/UnlockList() or, better, a Locked guard; Add, Remove and Clear
// take the lock themselves. The lock may be taken again by the thread that
// holds it (nested walks), and it knows that thread.

#include "Exception.h"
#include "StringList.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {

template <class T>
class TThreadList {
public:
    // The list, locked while the guard lives.
    class Locked {
    public:
        explicit Locked(TThreadList& list) : list_(&list) { list_->LockList(); }
        ~Locked()
        {
            if (list_)
                list_->UnlockList();
        }
        Locked(Locked&& other) noexcept : list_(other.list_) { other.list_ = nullptr; }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;
        Locked& operator=(Locked&&) = delete;

        std::vector<T>& operator*() const { return list_->items_; }
        std::vector<T>* operator->() const { return &list_->items_; }

    private:
        TThreadList* list_;
    };

    // Equal items: dupIgnore (the default) keeps one, dupAccept keeps all,
    // dupError raises EListError.
    TDuplicates Duplicates = dupIgnore;

    Locked lock() { return Locked(*this); }

    std::vector<T>& LockList()
    {
        mutex_.lock();
        if (depth_++ == 0)
            owner_ = std::this_thread::get_id();
        return items_;
    }

    void UnlockList()
    {
        if (!LockedByCurrentThread())
            throw EListError(QStringLiteral("Thread list unlocked by a thread that does not hold it"));
        if (--depth_ == 0)
            owner_ = std::thread::id();
        mutex_.unlock();
    }

    bool LockedByCurrentThread() const { return owner_ == std::this_thread::get_id(); }

    void Add(const T& item)
    {
        Locked l(*this);
        if (Duplicates != dupAccept && std::find(items_.begin(), items_.end(), item) != items_.end()) {
            if (Duplicates == dupError)
                throw EListError(QStringLiteral("List does not allow duplicates"));
            return;
        }
        items_.push_back(item);
    }

    // Removes the first equal item, if any.
    void Remove(const T& item)
    {
        Locked l(*this);
        auto it = std::find(items_.begin(), items_.end(), item);
        if (it != items_.end())
            items_.erase(it);
    }

    void Clear()
    {
        Locked l(*this);
        items_.clear();
    }

private:
    std::recursive_mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0; // under mutex_
    std::vector<T> items_;
};

} // namespace plat
