#pragma once
// Reading a context-packet request document: every record strict (an
// undeclared or repeated member refused, each also read from the array of
// its members in declared order), the defaults filled in, and only the form
// checked; the limits are the assembly's.

#include <string_view>

#include "core/content/packet_records.h"
#include "core/support/read_status.h"
#include "core/support/value_reader.h"

namespace brackwell {

// "required", "optional", or the single-member form {"optional": null}.
ReadStatus read_value(ValueReader& r, MemberRequirement& out);
ReadStatus read_value(ValueReader& r, PacketClosure& out);
ReadStatus read_value(ValueReader& r, PacketMemberRequest& out);
ReadStatus read_value(ValueReader& r, PacketRequest& out);

// Exactly one JSON document; the reader's message names the fault's line and
// column.
ReadResult<PacketRequest> read_packet_request(std::string_view text);

}  // namespace brackwell
