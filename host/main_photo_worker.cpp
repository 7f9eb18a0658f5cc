// quenvo-photo-worker: reads photos for a scan of the window or of quenvo-cli, in a process of
// its own so that a hostile file can take down only this worker. Started by the scan, never by
// hand; it talks to the scan over the socket it finds on descriptor 3.
#include "scan/photo_worker_service.hpp"

int main() {
  return quenvo::scan::run_photo_worker(quenvo::scan::read_requested_photo);
}
