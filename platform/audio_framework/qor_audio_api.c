/* The outside audio framework's least form: the program loads it at
   start-up and calls its initialisation, which has nothing to set up. The
   signal-processing engine that fills it is not part of this program. */
__attribute__((visibility("default"))) void z_sysinit(long flags) { (void)flags; }
