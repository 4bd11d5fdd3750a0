/** The badge text shown beside an item. */
export function stockBadge(onHand: number): string {
  return onHand === 0 ? "sold out" : `${onHand} left`;
}
