(1 + 2) * 3 ^ 2 \ 4 Mod 5 & "x" = "y" AndAlso Not True OrElse 1 <> 2 Xor False
