// Spec: 003-balance-view
export { formatBalance, type BalanceRow } from "./view";
