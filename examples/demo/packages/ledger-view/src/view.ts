// Renders balances as the ledger crate reports them: signed cents in, text out.

export interface BalanceRow {
  account: string;
  cents: number;
}

// Whole units, rounded half away from zero, the same rule as the crate.
export function roundedUnits(cents: number): number {
  const units = Math.round(Math.abs(cents) / 100);
  return cents < 0 ? -units : units;
}

export function formatBalance(row: BalanceRow): string {
  const sign = row.cents < 0 ? "-" : "";
  const abs = Math.abs(row.cents);
  const whole = Math.floor(abs / 100);
  const cents = String(abs % 100).padStart(2, "0");
  return `${row.account}: ${sign}${whole}.${cents}`;
}
