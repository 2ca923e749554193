#pragma once

#include <functional>
#include <string>
#include <vector>

// Putting staged files in place so that a kill at any instant leaves every
// path with its old or its new content, and the next start can finish or
// undo the whole commit: a journal names every step before the first rename.
namespace kelbo::zip {

// One file of a commit, paths relative to the root folder.
struct CommitFile {
    std::string target;
    std::string temp;   // the new content, staged beside the target
    std::string aside;  // where the old content is kept (hard link); empty: no old file
    std::string mark;   // made before an added file goes in; empty: none
};

// A commit's id: names what the commit keeps beside its targets, so that the
// next start finds those even when the journal has lost entries.
std::string NewCommitId();
// Beside `target`, named after the commit and the target's own name: where
// its old content is kept, and the mark that it is added by the commit.
std::string AsideName(const std::string& commitId, const std::string& target);
std::string AddedMarkName(const std::string& commitId, const std::string& target);

// The journal's file name in the root folder while a commit is under way.
inline constexpr char kCommitJournal[] = ".kelbo-commit";

// Writes the journal (complete or not at all, and on the disk before it
// returns), ending with its entry count and checksum so that a journal cut
// or damaged later is told from a whole one. Throws ZipError.
void WriteCommitJournal(const std::string& root, const std::string& commitId,
                        const std::vector<CommitFile>& files);
// Removes the journal: the commit is whole.
void RemoveCommitJournal(const std::string& root);

// Keeps the target's old content at `aside` (a hard link, a copy where links
// are refused) or makes the mark of an added file, and renames the new
// content over the target. Throws ZipError with the system's reason.
void ReplaceFile(const std::string& root, const CommitFile& file);

// Puts back what ReplaceFile changed, newest first, ignoring what was not done.
void UndoReplace(const std::string& root, const std::vector<CommitFile>& files);

// A folder made for staged files is noted in a log of this name (a
// temporary file in the root folder), so that the next start after a kill
// before the commit removes it again.
std::string FolderLogName();
void LogMadeFolder(const std::string& logPath, const std::string& relative);

// For tests: called after each step of a commit (the journal written, an old
// file kept aside, a new file renamed in, ...). Set it before extracting.
void SetCommitStepHook(std::function<void()> hook);
void CommitStep();

}  // namespace kelbo::zip
