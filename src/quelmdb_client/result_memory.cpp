#include "quelmdb_client/result_memory.h"

#include "common/errors.h"

namespace vusk {

void ResultMemory::raiseTooLarge() const {
  // A well-formed reply may be refused here, so this is no malformed reply.
  throw IOError("Reply too large: its decoded result set would take more than " +
                std::to_string(bound_) + " bytes of memory");
}

}  // namespace vusk
