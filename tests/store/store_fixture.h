/*
 * Gives each store test its own empty data folder in the temp directory, named by process id and
 * test name, and deletes it afterwards. Open() closes any current Database before reopening the
 * file, so calling it twice acts as a browser restart; Close() only releases it.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "browser/store/database.h"
#include "browser/store/limits.h"

namespace kelbo::test {

// A data folder of its own per test, with the store's database in it.
class StoreTest : public ::testing::Test {
  protected:
    StoreTest() {
        folder_ = std::filesystem::temp_directory_path() /
                  ("kelbo-store-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left at that path, so every test starts from an empty folder.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    ~StoreTest() override {
        // The database is closed before its folder is deleted.
        db_.reset();
        std::filesystem::remove_all(folder_);
    }

    std::filesystem::path File() const { return folder_ / store::kDatabaseFileName; }
    store::Database& Open() {
        db_.reset();
        db_ = store::Database::Open(File());
        return *db_;
    }
    void Close() { db_.reset(); }

    std::filesystem::path folder_;
    std::unique_ptr<store::Database> db_;
};

}  // namespace kelbo::test
