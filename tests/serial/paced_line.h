#pragma once
// The system's serial backend on a pseudo-terminal, given the transmit side of a real
// line: what the driver writes leaves at the line rate the driver set (10 bits a byte)
// and reaches the pseudo-terminal, whole, only once it has left; a drain waits for it.
// Input is not paced. Every call is recorded, with the bytes still on their way. Install
// it for the drivers a test (or an engine) creates:
//
//     PacedLine line;
//     ScopedSerialBackendFactory use(line.Factory());

#include <mutex>

#include "line_record.h"
#include "serial/serial_backend.h"

namespace qxv::test {

class PacedLine {
  public:
    const LineRecord& Record() const { return record_; }
    // Backends over the system's, one per driver, recording into this line's record.
    SerialBackendFactory Factory();

  private:
    class Backend;
    LineRecord record_;
};

}  // namespace qxv::test
