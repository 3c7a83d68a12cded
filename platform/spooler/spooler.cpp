// Spooler stand-in: printers, forms, printer data and ports.
