#pragma once
// A secret store that answers only when the test lets it (a keyring that is locked or whose
// service does not answer): every read waits for release() or cancel(), at most 60 s. Counts
// the reads.

#include "account/SecretStore.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace marlix::test {

class SlowSecretStore : public SecretStore {
public:
    std::optional<QString> read(const QString& name, QString* error = nullptr) override
    {
        std::unique_lock lock(mutex_);
        ++reads_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(60), [this] { return released_ || cancelled_; });
        if (!released_) {
            if (error)
                *error = QStringLiteral("cancelled");
            return std::nullopt;
        }
        const auto it = items_.find(name);
        return it == items_.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    bool write(const QString& name, const QString& value, QString* = nullptr) override
    {
        std::lock_guard lock(mutex_);
        items_[name] = value;
        return true;
    }
    bool remove(const QString& name, QString* = nullptr) override
    {
        std::lock_guard lock(mutex_);
        items_.erase(name);
        return true;
    }
    void cancel() override
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }

    void release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    int reads() const
    {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    bool cancelled() const
    {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<QString, QString> items_;
    bool released_ = false;
    bool cancelled_ = false;
    int reads_ = 0;
};

} // namespace marlix::test
