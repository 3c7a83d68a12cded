// Engine stand-in: Eng* services.
