// Resource tables shared by the deliverables.
