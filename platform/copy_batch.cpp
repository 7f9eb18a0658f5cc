// Linux implementation of CopyBatch (see copy_batch.hpp for the order of steps and why).
#include "platform/copy_batch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <set>

#include "platform/file_ops.hpp"

namespace quenvo::platform {
namespace {

std::error_code last_error() {
  return {errno, std::system_category()};
}

// Linux reports write-back errors to syncfs from version 5.8 on; before, it answers success
// whatever happened.
constexpr int SYNCFS_ERRORS_MAJOR = 5;
constexpr int SYNCFS_ERRORS_MINOR = 8;

bool syncfs_reports_errors() {
  struct utsname system {};
  if (::uname(&system) != 0) return false;
  int major = 0, minor = 0;
  if (std::sscanf(system.release, "%d.%d", &major, &minor) != 2) return false;
  return major > SYNCFS_ERRORS_MAJOR ||
         (major == SYNCFS_ERRORS_MAJOR && minor >= SYNCFS_ERRORS_MINOR);
}

}  // namespace

CopyBatch::CopyBatch(CopySeam seam, std::size_t files)
    : seam_(std::move(seam)), max_files_(files) {}

CopyBatch::~CopyBatch() = default;  // each CopyJob removes its temporary file unless placed

std::error_code CopyBatch::seam(CopyStep step, const Copy& copy) const {
  return seam_ ? seam_(step, copy.source, copy.job->copied) : std::error_code{};
}

std::error_code CopyBatch::stage(const std::filesystem::path& from, const std::filesystem::path& to,
                                 std::size_t& index) {
  Copy copy{from, std::make_unique<copy_detail::CopyJob>(), {}};
  copy_detail::CopyJob& job = *copy.job;
  std::error_code error = copy_detail::open_job(from, to, job);
  if (!error) error = seam(CopyStep::temporary_created, copy);
  for (bool done = false; !error && !done;) {
    error = copy_detail::copy_block(job, done);
    if (!error && !done) error = seam(CopyStep::block_written, copy);
  }
  if (!error) error = copy_detail::check_data(job);
  if (error) return error;  // the job's destructor removes the temporary file
  ::close(job.in);          // one open file a copy: the temporary file, kept for its fsync
  job.in = -1;
  bytes_ += job.copied;
  index = copies_.size();
  copies_.push_back(std::move(copy));
  return {};
}

void CopyBatch::make_durable() {
  // One syncfs per file system writes every copy's data and metadata in one go. Its file is the
  // batch's first copy there, opened before any other: syncfs reports every write-back error on
  // that file system since then.
  std::map<dev_t, std::error_code> flushed;
  for (const Copy& copy : copies_) {
    struct stat info {};
    if (copy.job->out < 0 || ::fstat(copy.job->out, &info) != 0) continue;
    if (flushed.contains(info.st_dev)) continue;
    flushed[info.st_dev] = ::syncfs(copy.job->out) == 0 ? std::error_code{} : last_error();
  }
  const bool reported = syncfs_reports_errors();
  for (Copy& copy : copies_) {
    copy_detail::CopyJob& job = *copy.job;
    if (job.out < 0) continue;  // discarded or placed
    struct stat info {};
    const bool clean = reported && ::fstat(job.out, &info) == 0 && flushed.contains(info.st_dev) &&
                       !flushed[info.st_dev];
    // Otherwise the copy's own fsync tells: it has nothing left to write, and answers a
    // write-back error of that very file. (Waiting for it costs a disk flush a file, which is
    // what the batch saves when all went well.)
    if (!clean && ::fsync(job.out) != 0) copy.error = last_error();
    if (::close(job.out) != 0 && !copy.error) copy.error = last_error();
    job.out = -1;
    if (!copy.error) copy.error = seam(CopyStep::data_synced, copy);
    if (copy.error) discard(static_cast<std::size_t>(&copy - copies_.data()));
  }
}

std::error_code CopyBatch::error(std::size_t index) const {
  return copies_[index].error;
}

std::error_code CopyBatch::place(std::size_t index) {
  return place_as(index, copies_[index].job->target);
}

std::error_code CopyBatch::place_as(std::size_t index, const std::filesystem::path& to) {
  Copy& copy = copies_[index];
  copy_detail::CopyJob& job = *copy.job;
  if (copy.error) return copy.error;
  if (job.placed || job.temporary.empty()) return std::error_code(EINVAL, std::system_category());
  // A temporary file has its target's folder; another name must be in the same one.
  if (to.parent_path() != job.target.parent_path())
    return std::error_code(EXDEV, std::system_category());
  if (const auto error = rename_no_replace(job.temporary, to)) return error;
  job.target = to;
  job.placed = true;
  seam(CopyStep::placed, copy);
  return {};
}

void CopyBatch::discard(std::size_t index) {
  copy_detail::CopyJob& job = *copies_[index].job;
  if (job.out >= 0) ::close(job.out);
  job.out = -1;
  if (!job.placed && !job.temporary.empty()) ::unlink(job.temporary.c_str());
  job.temporary.clear();
}

void CopyBatch::sync_folders() {
  std::set<std::filesystem::path> folders;
  for (const Copy& copy : copies_) {
    if (copy.job->placed) folders.insert(copy.job->target.parent_path());
  }
  for (const auto& folder : folders) sync_directory(folder);
}

void CopyBatch::clear() {
  copies_.clear();
  bytes_ = 0;
}

const std::filesystem::path& CopyBatch::source(std::size_t index) const {
  return copies_[index].source;
}

const std::filesystem::path& CopyBatch::target(std::size_t index) const {
  return copies_[index].job->target;
}

bool CopyBatch::full() const {
  return copies_.size() >= max_files_ || bytes_ >= COPY_BATCH_BYTES;
}

}  // namespace quenvo::platform
