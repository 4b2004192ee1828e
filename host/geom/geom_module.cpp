// Geometry kernel of the host layer.
