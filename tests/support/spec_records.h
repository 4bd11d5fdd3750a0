/*
 * Offers two fixtures for the same spec: a record built in memory with little set, and a JSON text
 * with everything set. Both use id 001-a and the same title, date, summary and spec path, while
 * the status is draft in one and approved in the other. Adjacent raw literals are joined by the
 * compiler without any space between them, so a line break in the source adds no byte to the JSON.
 * Key order is by byte, which puts an upper-case letter before a lower-case one: coAuthority comes
 * before codeAliases.
 */
#pragma once
// Spec records for the record, shard and show tests: the smallest one (the
// six members every record has) and one with every member present.

#include "core/records/spec_record.h"

namespace brackwell::testing {

// Returned by value, so a test can set further members on its copy without touching another test's
// record. Whatever is not assigned here keeps the default that SpecRecord gives it.
inline SpecRecord minimal_spec_record() {
  SpecRecord record;
  record.id = "001-a";
  record.title = "T";
  record.status = Status::Draft;
  record.created = "2026-01-02";
  record.summary = "s";
  // The directory name repeats the id, so the two have to be changed together.
  record.spec_path = "specs/001-a/spec.md";
  return record;
}

// Every member present, in bytewise key order, as compact JSON.
inline constexpr const char* kFullSpecRecordJson =
    R"({"amendmentRecord":"AR-1","amends":["002-b"],"amendsSections":["s1"],)"
    R"("amendsVerification":["v1"],"authors":["ann"],)"
    R"("coAuthority":[{"unit":{"kind":"directory","path":"docs"},"with_specs":["002-b"]}],)"
    R"("codeAliases":["core"],)"
    R"("conflicts":[{"obligation":"002-b#O-1","reason":"r","resolution":"pending",)"
    R"("settledBy":"003-c"}],)"
    R"("constrains":[{"flavor":"f","target_specs":["002-b"]}],"created":"2026-01-02",)"
    R"("dependsOn":["002-b"],"domain":"d",)"
    R"("establishes":[{"kind":"file","path":"src/lib.rs"},{"id":"a::f","kind":"symbol",)"
    R"("planned":true}],)"
    R"("extends":[{"nature":"adds","paths":[],"spec":"002-b"}],)"
    R"("extraFrontmatter":{"a":null,"b":{"c":[1,2.5,"x",true]}},"featureBranch":"fb",)"
    R"("id":"001-a","impacts":[{"nature":"informs","note":"n","obligation":"002-b#O-1"}],)"
    R"("implementation":"n-a","intent":{"goal":"g","nonGoals":["ng"]},)"
    R"("interfaceReferences":[{"corpus":"other","digest":"sha256:d","obtained":"2026-01-01",)"
    R"("sections":[{"anchor":"api","digest":"sha256:e"}],"spec":"010-x"}],)"
    R"("kind":"feature",)"
    R"("moves":[{"from":"a","kind":"removed","to":null},)"
    R"({"answeredBy":"002-b","from":["b","c"],"kind":"split","to":["d"]}],)"
    R"("obligations":[{"anchor":"req","id":"O-1","inputs":["x"],"kind":"invariant",)"
    R"("text":"t","withdrawn":true}],)"
    R"("origin":{"paths":["old"],"retroactive":true},"owner":"",)"
    R"("references":[{"provenance":{"kind":"k","ref":"r"},"role":"x"}],)"
    R"("refines":[{"aspect":"speed","refines_specs":["002-b"]}],)"
    R"("relocates":[{"from":"old","spec":"002-b","to":"new"}],)"
    R"("retirementRationale":"rr","risk":"high",)"
    R"("sectionDigests":{"intro":"aa","usage":"bb"},"sectionHeadings":["Intro","Usage"],)"
    R"("specPath":"specs/001-a/spec.md","status":"approved","summary":"s",)"
    R"("supersededBy":"004-d",)"
    R"("supersedes":["002-b",{"note":"n","scope":"partial","spec":"003-c",)"
    R"("unit":{"id":"core","kind":"crate"}}],)"
    R"("title":"T",)"
    R"("traceability":[{"id":"T-1","obligation":"001-a#O-1","relation":"tested-by",)"
    R"("target":{"kind":"test","selector":"cargo test x"}}],"unamendable":["u"]})";

}  // namespace brackwell::testing
