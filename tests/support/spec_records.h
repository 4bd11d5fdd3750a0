#pragma once
// The smallest spec record: the six members every record has.

#include "core/records/spec_record.h"

namespace brackwell::testing {

inline SpecRecord minimal_spec_record() {
  SpecRecord record;
  record.id = "001-a";
  record.title = "T";
  record.status = Status::Draft;
  record.created = "2026-01-02";
  record.summary = "s";
  record.spec_path = "specs/001-a/spec.md";
  return record;
}

}  // namespace brackwell::testing
