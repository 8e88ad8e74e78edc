/*
 * Copies a file's bytes to a sink, one cluster at a time. ExfatClusterRun yields clusters up to
 * the valid length, each is read whole into one buffer, and only the needed prefix is passed on.
 * The rest, up to the data length, is sent as zeroed buffer pieces. Once anything was delivered, a
 * short read ends the copy early without an error.
 */
#include "fs/exfat/exfat_extract.h"

#include <algorithm>
#include <vector>

#include "platform/os_error.h"

namespace pellmoor {

int ExtractExfatData(const ExfatVolume& volume, const ExfatDataPlan& plan, uint64_t byteLimit,
                     const ExfatPieceSink& sink) {
  const uint64_t total = std::min(plan.dataLength, byteLimit);
  const uint64_t valid = std::min(plan.validLength, total);
  const uint32_t clusterBytes = volume.params.clusterBytes();
  const uint32_t ss = volume.params.bytesPerSector;
  std::vector<uint8_t> buffer(clusterBytes);
  uint64_t delivered = 0;
  ExfatClusterRun run(volume, plan.firstCluster, valid, plan.noFatChain);
  uint32_t cluster = 0;
  while (delivered < valid && run.Next(&cluster)) {
    uint32_t got = 0;
    const int status = ReadSectors(volume.params.sectorsPerCluster, *volume.reader, buffer.data(),
                                   volume.ClusterSector(cluster), ss, &got);
    // Nothing of this cluster was read: success if earlier pieces went out, else the read's status
    // or a read fault.
    if (got == 0) return delivered ? kErrorSuccess : (status ? status : kErrorReadFault);
    const auto piece =
        static_cast<uint32_t>(std::min<uint64_t>(uint64_t{got} * ss, valid - delivered));
    delivered += piece;
    if (int answer = sink(buffer.data(), piece)) return answer;
    // The bytes of a partial read reach the sink before its error is returned.
    if (status) return status;
  }
  // The run ended before the valid length; a partial copy still counts as success.
  if (delivered < valid) return delivered ? kErrorSuccess : kErrorReadFault;
  // Past the valid data length the volume reads zeros, whatever the clusters hold.
  std::fill(buffer.begin(), buffer.end(), 0);
  while (delivered < total) {
    const auto piece = static_cast<uint32_t>(std::min<uint64_t>(clusterBytes, total - delivered));
    delivered += piece;
    if (int answer = sink(buffer.data(), piece)) return answer;
  }
  return kErrorSuccess;
}

}  // namespace pellmoor
