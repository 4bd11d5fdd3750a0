export { formatBalance, type BalanceRow } from "./view";
