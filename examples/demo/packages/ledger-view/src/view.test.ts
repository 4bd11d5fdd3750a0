import { strict as assert } from "node:assert";
import { test } from "node:test";
import { formatBalance, roundedUnits } from "./view";

test("formats negative balances with a sign", () => {
  assert.equal(formatBalance({ account: "cash", cents: -1505 }), "cash: -15.05");
});

test("rounds half away from zero", () => {
  assert.equal(roundedUnits(150), 2);
  assert.equal(roundedUnits(-150), -2);
});
