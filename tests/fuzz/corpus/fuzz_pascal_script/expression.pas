1 + 2 * (3 - 4) div 5 mod 6 shl 1 = 7
