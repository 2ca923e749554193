#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelbo::store {

class Connection;

enum class DownloadState { Running = 0, Completed = 1, Cancelled = 2, Interrupted = 3 };

struct DownloadRecord {
    int64_t id = 0;
    std::string path;  // the file (UTF-8)
    std::string url;
    DownloadState state = DownloadState::Running;
    int64_t receivedBytes = 0;
    int64_t totalBytes = -1;  // -1: unknown
    std::chrono::system_clock::time_point started;
};

class DownloadStore {
  public:
    explicit DownloadStore(Connection& db) : db_(db) {}

    // Returns the new record's id; the oldest finished records beyond
    // kMaxDownloads go. Throws StoreError for an overlong path or address.
    int64_t Add(const DownloadRecord& record);
    bool Update(int64_t id, DownloadState state, int64_t receivedBytes, int64_t totalBytes);
    // The file got another name than the one it was started under.
    bool Rename(int64_t id, const std::string& path);
    bool Remove(int64_t id);
    // Every finished one (completed, cancelled, interrupted) goes.
    void ClearFinished();
    // Newest first.
    std::vector<DownloadRecord> List() const;
    std::optional<DownloadRecord> Find(int64_t id) const;

    // At start: downloads still "running" were cut off by the end of the last
    // run; they become Interrupted and are returned (their partial files are
    // the UI's to remove or resume).
    std::vector<DownloadRecord> InterruptLeftovers();

  private:
    Connection& db_;
};

}  // namespace kelbo::store
