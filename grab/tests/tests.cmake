# The grab engine against the virtual drive and the virtual clock.
