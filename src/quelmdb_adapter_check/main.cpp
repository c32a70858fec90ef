// quelmdb_adapter_check: runs the fixed statement sequence against the
// server at 127.0.0.1:9472. Arguments are ignored.
#include "common/console.h"
#include "common/errors.h"
#include "quelmdb_adapter_check/check_sequence.h"

int main() {
  return vusk::runReported([] { vusk::runCheckSequence(vusk::kCheckConnection, vusk::printLine); });
}
